// zv_ui gathers the shared widgets and the feature screens; it has no code of its own.
