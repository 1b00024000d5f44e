#!/usr/bin/env python3
"""Writes entities_data.inc, the named character references labels decode.

    python3 gen_entities.py > entities_data.inc

Code points come from Python's html.entities.html5; "hat" (not an HTML name) is "^" and
"tilde" is "~" rather than HTML's small tilde, as Mermaid's labels have them.
"""
import html.entities

NAMES = """amp lt gt quot apos nbsp shy iexcl cent pound curren yen sect copy laquo not reg deg
plusmn sup2 sup3 micro para middot sup1 raquo frac14 frac12 frac34 iquest times divide ndash
mdash lsquo rsquo sbquo ldquo rdquo bdquo dagger Dagger bull hellip permil prime Prime lsaquo
rsaquo euro trade larr uarr rarr darr harr lArr uArr rArr dArr hArr forall part exist empty
nabla isin notin ni prod sum minus radic infin and or cap cup int there4 sim cong asymp ne equiv
le ge sub sup sube supe oplus otimes perp sdot loz spades clubs hearts diams check cross AMP LT
GT QUOT lsqb rsqb lcub rcub verbar VerticalLine midast DiacriticalGrave Hat UnderBar equals
colon semi num percnt lpar rpar lbrack rbrack lbrace rbrace vert sol bsol quest excl ast plus
comma period dollar commat grave hat lowbar tilde Alpha Beta Gamma Delta Epsilon Zeta Eta Theta
Iota Kappa Lambda Mu Nu Xi Omicron Pi Rho Sigma Tau Upsilon Phi Chi Psi Omega alpha beta gamma
delta epsilon zeta eta theta iota kappa lambda mu nu xi omicron pi rho sigmaf sigma tau upsilon
phi chi psi omega""".split()

OWN = {"hat": 0x5E, "tilde": 0x7E}


def code(name):
    if name in OWN:
        return OWN[name]
    text = html.entities.html5[name + ";"]
    assert len(text) == 1, name
    return ord(text)


def main():
    assert len(NAMES) == 191 and len(set(NAMES)) == 191
    pairs = ",".join(f"{n}:{code(n)}" for n in NAMES)
    print("// Written by gen_entities.py; do not edit.")
    print("// name:decimal code point, comma-separated.")
    print("R\"(" + pairs + ")\"")


main()
