// Holder of the product libraries' precompiled framework header (see
// cmake/Dependencies.cmake).
