#include "features/chat_room/composer_surface/composer_text_field.h"
