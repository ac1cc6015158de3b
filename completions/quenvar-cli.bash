# bash completion for quenvar-cli: options, query types (as the installed
# program lists them with --list-types), classes and colour choices.
# --cookie and --padding take their values written into them (--cookie=HEX),
# so the word after them is not theirs.

_quenvar_cli() {
    local cur prev words cword
    _init_completion || return

    local types
    types=$("${words[0]}" --list-types 2>/dev/null)

    case $prev in
        -t)
            COMPREPLY=($(compgen -W "$types" -- "${cur^^}"))
            return
            ;;
        -c)
            COMPREPLY=($(compgen -W "IN CH HS" -- "${cur^^}"))
            return
            ;;
        --color | --colour)
            COMPREPLY=($(compgen -W "auto always never" -- "$cur"))
            return
            ;;
        -f | --tls-ca)
            _filedir
            return
            ;;
        -s | -p | -w | --timeout | --transfer-timeout | --serial | --repeat | --bufsize | --subnet | --tls-hostname | \
            --tls-pin)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-s -p -t -x -c -w --timeout --transfer-timeout --norecurse --serial -4 -6
            --noedns --bufsize --dnssec --nsid --cookie --subnet --padding
            --json --short --window --nssearch --repeat -f --idnout --color --list-types -h --help --version
            --tcp --tls --https --https-get --tls-ca --tls-hostname --tls-pin --tls-insecure" \
            -- "$cur"))
        return
    fi

    # After the name, words are query types.
    local i seen_name=
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -s | -p | -t | -c | -w | --timeout | --transfer-timeout | --serial | --repeat | -f | --color | --colour | \
                --bufsize | --subnet | --tls-ca | --tls-hostname | --tls-pin)
                ((i++))
                ;;
            -* | @*) ;;
            *) seen_name=1 ;;
        esac
    done
    if [[ $seen_name ]]; then
        COMPREPLY=($(compgen -W "$types" -- "${cur^^}"))
    fi
} && complete -F _quenvar_cli quenvar-cli
