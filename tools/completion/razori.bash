# bash completion for razori: its commands, their options, the values an
# option takes, and files for the rest.

_razori_options() {
    case $1 in
    trace) echo "--type --resource --json --breaks --resume --embedded --extended --help" ;;
    bitmaps) echo "--type --resource --raw --quiet -q --help" ;;
    list) echo "--json --resource --help" ;;
    convert)
        echo "--output -o --format --to --dpi --scale --width --height --background --quality" \
            "--svg --pdf --type --resource --out-dir --jobs -j --threads --quiet -q --verbose -v" \
            "--max-pixels --max-memory --timeout --help"
        ;;
    help) echo "--man" ;;
    esac
}

_razori() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local command=${COMP_WORDS[1]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        mapfile -t COMPREPLY < <(compgen -W "trace bitmaps convert list help --help --version" -- "$cur")
        return
    fi
    local values=
    case $prev in
    --type)
        values="auto pict pict-v1 pict-v2 pict-headerless"
        [[ $command == trace ]] && values+=" embedded"
        ;;
    --format | --to) values="png svg pdf jpeg jpg webp tiff tif" ;;
    --svg) values="text cairo" ;;
    --pdf) values="own cairo" ;;
    --dpi) values="auto 72 144 300" ;;
    --background) values="white black none transparent" ;;
    --breaks) values="never always zero every:" ;;
    --out-dir)
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
        return
        ;;
    --scale | --width | --height | --quality | --jobs | -j | --threads | --max-pixels | --max-memory | --timeout | --resource)
        return
        ;;
    esac
    if [[ -n $values ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$values" -- "$cur")
        return
    fi
    if [[ $command == help ]]; then
        mapfile -t COMPREPLY < <(compgen -W "trace bitmaps convert list --man" -- "$cur")
        return
    fi
    if [[ $cur == -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "$(_razori_options "$command")" -- "$cur")
        return
    fi
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

complete -o filenames -F _razori razori
