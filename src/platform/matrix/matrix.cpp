// zv_platform_matrix gathers the Matrix client library areas; it has no code of its own.
