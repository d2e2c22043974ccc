#pragma once
// The program icon, drawn in code: an exercise-book page with the four operation signs.
#include <QIcon>
#include <QImage>

namespace platform {

QImage programIconImage(int size);
QIcon programIcon();

}  // namespace platform
