# kelvo shell integration for bash.
#
# kelvo starts an interactive bash with this file in place of ~/.bashrc. It reads your own
# ~/.bashrc first, then marks each prompt and command with OSC 133 escapes so the terminal
# knows where commands and their output are:
#   A  the prompt starts            B  the input starts
#   C  the command starts running   D;<status>  the command has ended
# Marks that your own prompt strings or prompt hooks already send are left to them.
# Needs bash 4.4 or later; does nothing when PROMPT_COMMAND is read-only.
#
# To switch this off, set integration = "off" in the [shell] section of the kelvo
# configuration.

if [[ -f ~/.bashrc ]]; then
  . ~/.bashrc
fi

# Prints the given texts, each followed by the bodies of the functions it names, so that
# marks sent from inside a hook function are found too.
__kelvo_text_of() {
  local -
  set -f
  local IFS=$' \t\n;&|()' text word
  for text in "$@"; do
    printf '%s\n' "$text"
    for word in $text; do
      [[ $word == __kelvo_* ]] && continue
      if declare -F -- "$word" >/dev/null 2>&1; then
        declare -f -- "$word"
      fi
    done
  done
}

# Runs first in PROMPT_COMMAND: the status of the command that just ended is only seen here.
__kelvo_prompt_first() {
  local status=$?
  if [[ ${__kelvo_ran-} == 1 ]]; then
    __kelvo_ran=
    if ((__kelvo_own_d)); then
      printf '\e]133;D;%s\a' "$status" >&2
    fi
  fi
  return "$status"
}

# Runs last in PROMPT_COMMAND, after hooks that rebuild the prompt strings.
__kelvo_prompt_last() {
  local status=$? ps
  if [[ -z ${__kelvo_ps1_out+set} || ${PS1-} != "$__kelvo_ps1_out" ]]; then
    ps=${PS1-}
    local text
    text=$(__kelvo_text_of "$ps")
    if ((__kelvo_own_a)) && [[ $text != *'133;A'* ]]; then
      ps='\[\e]133;A\a\]'$ps
    fi
    if ((__kelvo_own_b)) && [[ $text != *'133;B'* ]]; then
      ps+='\[\e]133;B\a\]'
    fi
    PS1=$ps
    __kelvo_ps1_out=$ps
  fi
  if [[ -z ${__kelvo_ps0_out+set} || ${PS0-} != "$__kelvo_ps0_out" ]]; then
    ps=${PS0-}
    if ((__kelvo_own_c)) && [[ $ps != *'133;C'* ]]; then
      ps+='\e]133;C\a'
    fi
    # PS0 is shown only when a command is about to run; the arithmetic in the subscript
    # records that in this shell and expands to nothing.
    ps+='${__kelvo_nil[__kelvo_ran=1]-}'
    PS0=$ps
    __kelvo_ps0_out=$ps
  fi
  __kelvo_order_hooks
  return "$status"
}

# Puts our two entries first and last in PROMPT_COMMAND again when something else was
# added around them; PROMPT_COMMAND may be a text or (bash 5.1) a list.
__kelvo_order_hooks() {
  local attrs first=__kelvo_prompt_first last=__kelvo_prompt_last
  attrs=${PROMPT_COMMAND+${PROMPT_COMMAND@a}}
  [[ $attrs == *r* ]] && return 0
  if [[ $attrs == *a* ]]; then
    if [[ ${PROMPT_COMMAND[0]} == "$first" && ${PROMPT_COMMAND[-1]} == "$last" ]]; then
      return 0
    fi
    local -a kept=()
    local entry
    for entry in "${PROMPT_COMMAND[@]}"; do
      # A text form turned into a list keeps our entries inside its first element.
      entry=${entry//"$first"$'\n'/}
      entry=${entry//$'\n'"$last"/}
      [[ -z $entry || $entry == "$first" || $entry == "$last" ]] || kept+=("$entry")
    done
    PROMPT_COMMAND=("$first" "${kept[@]}" "$last")
  else
    local pc=${PROMPT_COMMAND-}
    if [[ $pc == "$first"$'\n'* && $pc == *$'\n'"$last" ]]; then
      return 0
    fi
    pc=${pc//"$first"$'\n'/}
    pc=${pc//$'\n'"$last"/}
    PROMPT_COMMAND=$first$'\n'$pc$'\n'$last
  fi
}

__kelvo_setup() {
  [[ $- == *i* ]] || return 0
  [[ -n ${__kelvo_loaded-} ]] && return 0
  ((BASH_VERSINFO[0] > 4 || (BASH_VERSINFO[0] == 4 && BASH_VERSINFO[1] >= 4))) || return 0

  local decl flags
  decl=$(declare -p PROMPT_COMMAND 2>/dev/null)
  if [[ $decl == 'declare -'* ]]; then
    flags=${decl#declare -}
    flags=${flags%% *}
    [[ $flags == *r* ]] && return 0
  fi
  __kelvo_loaded=1

  # What the user's own hooks already send, decided once their startup file has run.
  local hooks before
  hooks=$(__kelvo_text_of ${PROMPT_COMMAND[@]+"${PROMPT_COMMAND[@]}"} \
    ${precmd_functions[@]+"${precmd_functions[@]}"})
  before=$(__kelvo_text_of "$(trap -p DEBUG)" \
    ${preexec_functions[@]+"${preexec_functions[@]}"})
  __kelvo_own_a=1 __kelvo_own_b=1 __kelvo_own_c=1 __kelvo_own_d=1
  [[ $hooks == *'133;A'* ]] && __kelvo_own_a=0
  [[ $hooks == *'133;B'* ]] && __kelvo_own_b=0
  [[ $before == *'133;C'* ]] && __kelvo_own_c=0
  [[ $hooks == *'133;D'* ]] && __kelvo_own_d=0
  __kelvo_ran=
  unset __kelvo_ps1_out __kelvo_ps0_out
  __kelvo_order_hooks
}

__kelvo_setup
unset -f __kelvo_setup
