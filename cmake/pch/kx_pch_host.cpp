// Carries a set of precompiled headers; it compiles nothing of its own.
