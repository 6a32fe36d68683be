// zv_core_matrix gathers the Matrix session areas; it has no code of its own.
