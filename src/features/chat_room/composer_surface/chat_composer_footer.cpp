#include "features/chat_room/composer_surface/chat_composer_footer.h"
