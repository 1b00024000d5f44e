# kelvo shell integration for zsh: prompt and command marks.
#
# Loaded by kelvo's .zshenv in an interactive zsh. Marks each prompt and command with
# OSC 133 escapes so the terminal knows where commands and their output are:
#   A  the prompt starts            B  the input starts
#   C  the command starts running   D;<status>  the command has ended
# At the first prompt, once your .zshrc has run, it decides which marks your own prompt and
# hooks already send and leaves those to them. Its hooks stay last in precmd_functions and
# preexec_functions.
#
# To switch this off, set integration = "off" in the [shell] section of the kelvo
# configuration.

[[ -o interactive ]] || return 0
(( ${+__kelvo_loaded} )) && return 0
typeset -g __kelvo_loaded=1
zmodload zsh/parameter 2>/dev/null

typeset -gi __kelvo_decided=0 __kelvo_ran=0
typeset -gi __kelvo_own_a=1 __kelvo_own_b=1 __kelvo_own_c=1 __kelvo_own_d=1

# Sets REPLY to the given texts, each followed by the bodies of the functions it names, so
# that marks sent from inside a hook function are found too.
__kelvo_text_of() {
  emulate -L zsh
  local text word
  REPLY=
  for text in "$@"; do
    REPLY+=$text$'\n'
    for word in ${=text//[;&|()]/ }; do
      [[ $word == __kelvo_* ]] && continue
      (( ${+functions[$word]} )) && REPLY+=${functions[$word]}$'\n'
    done
  done
}

__kelvo_decide() {
  emulate -L zsh
  local REPLY
  __kelvo_text_of precmd $precmd_functions
  [[ $REPLY == *'133;A'* ]] && __kelvo_own_a=0
  [[ $REPLY == *'133;B'* ]] && __kelvo_own_b=0
  [[ $REPLY == *'133;D'* ]] && __kelvo_own_d=0
  __kelvo_text_of preexec $preexec_functions
  [[ $REPLY == *'133;C'* ]] && __kelvo_own_c=0
  __kelvo_decided=1
}

__kelvo_precmd() {
  local st=$?
  emulate -L zsh
  (( __kelvo_decided )) || __kelvo_decide
  if (( __kelvo_ran )); then
    __kelvo_ran=0
    (( __kelvo_own_d )) && print -rn -- $'\e]133;D;'$st$'\a'
  fi
  # Wrap the prompt again whenever something else rebuilt it.
  if [[ -z ${__kelvo_ps1_out+set} || $PS1 != $__kelvo_ps1_out ]]; then
    local ps=$PS1 REPLY
    __kelvo_text_of "$ps"
    if (( __kelvo_own_a )) && [[ $REPLY != *'133;A'* ]]; then
      ps=$'%{\e]133;A\a%}'$ps
    fi
    if (( __kelvo_own_b )) && [[ $REPLY != *'133;B'* ]]; then
      ps+=$'%{\e]133;B\a%}'
    fi
    PS1=$ps
    __kelvo_ps1_out=$ps
  fi
  __kelvo_keep_last
  return st
}

__kelvo_preexec() {
  emulate -L zsh
  __kelvo_ran=1
  (( __kelvo_own_c )) && print -rn -- $'\e]133;C\a'
  # Either hook brings the other back when a startup file replaced its list.
  __kelvo_keep_last
}

__kelvo_keep_last() {
  precmd_functions=(${precmd_functions:#__kelvo_precmd} __kelvo_precmd)
  preexec_functions=(${preexec_functions:#__kelvo_preexec} __kelvo_preexec)
}

unset __kelvo_ps1_out
typeset -ga precmd_functions preexec_functions
precmd_functions+=(__kelvo_precmd)
preexec_functions+=(__kelvo_preexec)
