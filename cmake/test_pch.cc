// The target that makes the tests' precompiled header has to compile something.
