// Keys held by a page, where there is no page: none.
#include "platform/page_keys.h"

bool IsKeyHeldByPage(int) {
    return false;
}
