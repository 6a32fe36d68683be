// zv_platform gathers the area libraries of src/platform; it has no code of its own.
