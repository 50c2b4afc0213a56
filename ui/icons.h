#pragma once
// The small images of the parameter trees, drawn by the program itself: the item images by the numbers
// the model and the tree descriptions use, and the check-box state images; the program images of the
// object tables, and the icons of the main window and its commands, from icon files of our own.

#include <QIcon>
#include <QPixmap>

#include <string_view>
#include <vector>

namespace ui {

inline constexpr int kImageSize = 16;

// The item image of that number; numbers without an image of their own get a neutral marker.
QPixmap TreeImage(int index);

// The check-box state image: 1 an empty box, 2 and above a ticked box; 0 and below no image (null).
QPixmap StateImage(int state);

// The program images of the object tables, 16 pixels each: 0 an enabled program, 1 a disabled one.
std::vector<QPixmap> ProgramImages();

// The icon of that name (an icon file's name without ".xpm"); a null icon for a name without one.
QIcon FrameIcon(std::string_view name);

}  // namespace ui
