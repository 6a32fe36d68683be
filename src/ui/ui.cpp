// zv_ui gathers the screens and widgets; they arrive with the subsystems that own them.
