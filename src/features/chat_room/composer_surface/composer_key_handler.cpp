#include "features/chat_room/composer_surface/composer_key_handler.h"
