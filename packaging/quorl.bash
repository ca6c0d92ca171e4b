# bash completion for quorl: its commands, each command's options, the
# values options take, and files for captures, plug-ins and settings.

_quorl() {
  local cur=${COMP_WORDS[COMP_CWORD]}
  local prev=${COMP_WORDS[COMP_CWORD-1]}
  local commands="list export props stats timeline view talk diff record"
  local program_options="--plugin --registry --version --help"
  local command="" word i
  for ((i = 1; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    case $word in
      --plugin|--registry) ((i++)) ;;
      -*) ;;
      *) command=$word; break ;;
    esac
  done

  # What follows record's -- is a program and its arguments.
  if [[ $command == record ]]; then
    for ((i = 2; i < COMP_CWORD; i++)); do
      if [[ ${COMP_WORDS[i]} == -- ]]; then
        if ((i + 1 == COMP_CWORD)); then
          COMPREPLY=($(compgen -c -- "$cur"))
        else
          COMPREPLY=($(compgen -f -- "$cur"))
        fi
        return
      fi
    done
  fi

  case $prev in
    --plugin|--registry|-o|--visa-library)
      COMPREPLY=($(compgen -f -- "$cur"))
      return ;;
    --by)
      COMPREPLY=($(compgen -W "function thread" -- "$cur"))
      return ;;
    --use|--page|--buffer|--click|--port|--listen|--keep|--filter|--channel|--context|--limit)
      return ;;
  esac
  # Readline splits --color=WHEN at the "=" (COMP_WORDBREAKS), or not.
  if [[ $prev == = && ${COMP_WORDS[COMP_CWORD-2]} == --color ]]; then
    COMPREPLY=($(compgen -W "auto always never" -- "$cur"))
    return
  fi
  if [[ $cur == = && $prev == --color ]]; then
    COMPREPLY=(auto always never)
    return
  fi
  if [[ $cur == --color=* ]]; then
    COMPREPLY=($(compgen -P --color= -W "auto always never" -- "${cur#--color=}"))
    return
  fi

  local options
  case $command in
    "") COMPREPLY=($(compgen -W "$commands $program_options" -- "$cur")); return ;;
    list) options="--json --times --color=auto --color=always --color=never --filter" ;;
    export) options="--use --json --omit-buffers --filter" ;;
    props) options="--json --page --buffer --click" ;;
    stats) options="--by --json --filter" ;;
    timeline) options="-o --filter" ;;
    view) options="--port --listen --no-open --filter" ;;
    talk) options="--channel --json --blocks --filter" ;;
    diff) options="--context --limit --talk --json" ;;
    record) options="-o --visa-library --keep --help --" ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options --plugin --registry --help" -- "$cur"))
  else
    COMPREPLY=($(compgen -f -- "$cur"))
  fi
}

complete -F _quorl quorl
