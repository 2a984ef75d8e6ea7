# bash completion of korvo-cli: its commands, each command's options, the
# values of options that take one of a few, folders for the options and the
# operands that take a folder, and files elsewhere. The options are read from the
# command's own --help, so they are always the ones it takes.

# The options of a command, one "SPELLING VALUENAME" a line (VALUENAME
# empty for a switch), from the "  -j, --jobs N   ..." lines of the Options
# section of its --help.
_korvo_cli_options()
{
    local program=$1 command=$2 line spelling value
    "$program" "$command" --help 2>/dev/null | sed -n '/^Options:$/,/^$/p' | while IFS= read -r line; do
        # An option's own line: "  -j, --jobs" or "      --share"; a help
        # text's wrapped line, indented further, may begin with an option
        # it mentions and is no such line.
        [[ $line =~ ^\ \ (-[A-Za-z0-9],\ |\ \ \ \ )(--[a-z0-9-]+)(\ ([^ ]+))? ]] || continue
        value=${BASH_REMATCH[4]}
        spelling=${BASH_REMATCH[1]%, }
        [[ $spelling == -* ]] && printf '%s %s\n' "$spelling" "$value"
        printf '%s %s\n' "${BASH_REMATCH[2]}" "$value"
    done
}

# The commands, one a line, from the Commands section of the general --help.
_korvo_cli_commands()
{
    "$1" --help 2>/dev/null | sed -n '/^Commands:/,/^$/s/^  \([a-z][a-z0-9-]*\) .*/\1/p'
}

# Completions of the value of an option whose value is named valueName.
_korvo_cli_values()
{
    local valueName=$1 cur=$2
    case $valueName in
    *\|*) COMPREPLY=($(compgen -W "${valueName//|/ }" -- "$cur")) ;;
    0-9) COMPREPLY=($(compgen -W "0 1 2 3 4 5 6 7 8 9" -- "$cur")) ;;
    DIR | OUTDIR) COMPREPLY=($(compgen -d -- "$cur")) ;;
    FILE | ARCHIVE | OUT) COMPREPLY=($(compgen -f -- "$cur")) ;;
    *) COMPREPLY=() ;;
    esac
}

_korvo_cli()
{
    local program=${COMP_WORDS[0]}
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W "$(_korvo_cli_commands "$program") help --help -h --version -V" -- "$cur"))
        return
    fi
    local command=${COMP_WORDS[1]}
    if [[ $command == help ]]; then
        ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W "$(_korvo_cli_commands "$program")" -- "$cur"))
        return
    fi
    local options
    options=$(_korvo_cli_options "$program" "$command")
    # "--name=VALUE": bash splits the word at "=", so the option is two back.
    local option=$prev
    if [[ $prev == = ]] && ((COMP_CWORD >= 3)); then
        option=${COMP_WORDS[COMP_CWORD - 2]}
    elif [[ $cur == = ]]; then
        option=$prev
        cur=
    fi
    local spelling valueName
    while read -r spelling valueName; do
        if [[ $spelling == "$option" && -n $valueName ]]; then
            _korvo_cli_values "$valueName" "$cur"
            return
        fi
    done <<<"$options"
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(cut -d' ' -f1 <<<"$options")" -- "$cur"))
        return
    fi
    # The operand of the commands that take a Data folder is a folder.
    case $command in
    data | unpack-small) COMPREPLY=($(compgen -d -- "$cur")) ;;
    *) COMPREPLY=($(compgen -f -- "$cur")) ;;
    esac
}

complete -o filenames -F _korvo_cli korvo-cli
