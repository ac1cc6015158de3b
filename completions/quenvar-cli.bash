# bash completion for quenvar-cli: its options, and their values, as the
# installed program lists them with --list-options (a word and its hint a
# line: none, value, host, file, type, class or words:A,B), the query types of
# --list-types. dig's + options take their values after "=" (+tls-ca=FILE).

# The hint of one option word in the list.
_quenvar_cli_hint() {
    local word hint
    while read -r word hint; do
        if [[ $word == "$1" ]]; then
            printf '%s\n' "$hint"
            return
        fi
    done <<<"$2"
}

# The values that a hint offers for what is typed.
_quenvar_cli_values() {
    local hint=$1 typed=$2 types=$3
    case $hint in
        type) compgen -W "$types" -- "${typed^^}" ;;
        class) compgen -W "IN CH HS" -- "${typed^^}" ;;
        words:*) compgen -W "$(tr ',' ' ' <<<"${hint#words:}")" -- "$typed" ;;
        file) compgen -f -- "$typed" ;;
        host) compgen -A hostname -- "$typed" ;;
    esac
}

_quenvar_cli() {
    local cur prev words cword
    _init_completion -n = || return

    local options types
    options=$("${words[0]}" --list-options 2>/dev/null)
    types=$("${words[0]}" --list-types 2>/dev/null)

    # The value of the option before: "-t MX", "--color never".
    if [[ $prev == [-+]* && $prev != *=* ]]; then
        local hint
        hint=$(_quenvar_cli_hint "$prev" "$options")
        if [[ $hint == file ]]; then
            _filedir
            return
        elif [[ -n $hint && $hint != none ]]; then
            COMPREPLY=($(_quenvar_cli_values "$hint" "$cur" "$types"))
            return
        fi
    fi

    # A value written into the word: "+tls-ca=ca.pem", "--cookie=".
    if [[ $cur == [-+]*=* ]]; then
        local name=${cur%%=*} hint
        hint=$(_quenvar_cli_hint "$name=" "$options")
        COMPREPLY=($(_quenvar_cli_values "$hint" "${cur#*=}" "$types"))
        COMPREPLY=("${COMPREPLY[@]/#/$name=}")
        return
    fi

    if [[ $cur == [-+]* ]]; then
        COMPREPLY=($(compgen -W "$(cut -d' ' -f1 <<<"$options")" -- "$cur"))
        # "+bufsize=" waits for its value.
        [[ ${#COMPREPLY[@]} == 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace
        return
    fi

    # After the name, words are query types.
    local i seen_name= hint
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            *=* | @*) ;;
            [-+]*)
                hint=$(_quenvar_cli_hint "${words[i]}" "$options")
                [[ -n $hint && $hint != none ]] && ((i++))
                ;;
            *) seen_name=1 ;;
        esac
    done
    if [[ $seen_name ]]; then
        COMPREPLY=($(compgen -W "$types" -- "${cur^^}"))
    fi
} && complete -F _quenvar_cli quenvar-cli
