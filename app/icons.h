// The pictures of the search and stop buttons, and the application's icon.
#pragma once

#include <QIcon>

namespace keyw {

// The 16 x 16 pictures of the search and stop buttons, and the application's icon.
QIcon MagnifierPicture();
QIcon CrossPicture();
QIcon ApplicationIcon();

}  // namespace keyw
