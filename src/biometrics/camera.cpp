#include "biometrics/camera.h"

namespace q9::biometrics {

#ifndef Q9_HAVE_QTMULTIMEDIA
// Built without Qt Multimedia: photos come from files only.
std::unique_ptr<Camera> createSystemCamera()
{
    return nullptr;
}
#endif

} // namespace q9::biometrics
