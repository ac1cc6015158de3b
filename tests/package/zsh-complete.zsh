#!/usr/bin/env zsh
# Prints the candidates that zsh's completion offers for a command line, one
# a line, with the completion functions of a given folder first in fpath:
#   zsh -f zsh-complete.zsh FOLDER 'quenvar-cli -t S'
# It types the line into an interactive zsh on a pseudo-terminal (zpty), lets
# Tab complete it, and has compadd print what it is given instead of
# inserting it.
folder=$1
line=$2
zmodload zsh/zpty

output=
# Reads the shell's output until it holds the marker (at most 60 s).
wait_for() {
  local chunk attempt
  for attempt in {1..1200}; do
    while zpty -r -t quenvar_z chunk; do output+=$chunk; done
    [[ $output == *"$1"* ]] && return 0
    sleep 0.05
  done
  print -u2 "zsh-complete: no $1 from the shell"
  exit 1
}

zpty quenvar_z zsh -f -i
zpty -w quenvar_z "PROMPT= RPROMPT= PS2=; fpath=(${(q)folder} \$fpath); autoload -Uz compinit; compinit -u -D"
zpty -w quenvar_z 'bindkey "^I" complete-word; zstyle ":completion:*" list-grouped false'
zpty -w quenvar_z 'quenvar_mark () { print -r -- "<<quenvar-end>>" }; comppostfuncs=(quenvar_mark)'
zpty -w quenvar_z 'compadd () {
  if [[ ${@[1,(i)(-|--)]} == *-(O|A|D)\ * ]]; then builtin compadd "$@"; return $?; fi
  local -a quenvar_hits; builtin compadd -A quenvar_hits "$@"
  local hit; for hit in $quenvar_hits; do print -r -- "<<quenvar-hit>>$hit"; done
}'
zpty -w quenvar_z 'print "<<quenvar-""ready>>"'
wait_for '<<quenvar-ready>>'
output=
zpty -w -n quenvar_z "$line"$'\t'
wait_for '<<quenvar-end>>'
zpty -d quenvar_z
for row in ${(f)output}; do
  row=${row//$'\r'/}
  [[ $row == *'<<quenvar-hit>>'* ]] && print -r -- ${row#*'<<quenvar-hit>>'}
done
exit 0
