// zv_feature_chat_room gathers the areas of the conversation view; it has no code of its own.
