# kelvo shell integration for zsh, first part.
#
# kelvo starts zsh with ZDOTDIR pointing at this folder, so zsh reads this file in place of
# your own .zshenv. It puts ZDOTDIR back as it was (kept in KELVO_ZSH_ZDOTDIR), reads your
# .zshenv, and in an interactive shell loads kelvo.zsh from this folder; zsh then goes on
# with your .zprofile, .zshrc and .zlogin as usual.
#
# To switch this off, set integration = "off" in the [shell] section of the kelvo
# configuration.

typeset -g __kelvo_integ_dir=${${(%):-%x}:A:h}

if [[ -n ${KELVO_ZSH_ZDOTDIR-} ]]; then
  export ZDOTDIR=$KELVO_ZSH_ZDOTDIR
else
  unset ZDOTDIR
fi
unset KELVO_ZSH_ZDOTDIR

if [[ -f ${ZDOTDIR:-$HOME}/.zshenv ]]; then
  source "${ZDOTDIR:-$HOME}/.zshenv"
fi

if [[ -o interactive && -f $__kelvo_integ_dir/kelvo.zsh ]]; then
  source "$__kelvo_integ_dir/kelvo.zsh"
fi
unset __kelvo_integ_dir
