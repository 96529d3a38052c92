/*
 * Blackens a picture: the back colour is set first because Cls erases to it.
 */
#include "screens/readingscreen.h"

#include "platform/picturesurface.h"

void readingscreen::blackOut(PictureSurface& picture) {
    picture.setBackColor(0x000000);
    picture.Cls();
}
