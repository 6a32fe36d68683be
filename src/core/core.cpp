// zv_core gathers the application services; they arrive with the subsystems that own them.
