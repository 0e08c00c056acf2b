#include "foundation/Geometry.h"

#include <cmath>

Quaternion eulerDegreesToQuaternion(float x, float y, float z) {
    constexpr float DEG_TO_RAD = 0.017453292519943295f;
    const float hx = x * DEG_TO_RAD * 0.5f;
    const float hy = y * DEG_TO_RAD * 0.5f;
    const float hz = z * DEG_TO_RAD * 0.5f;
    const Quaternion qx{std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
    const Quaternion qy{0.0f, std::sin(hy), 0.0f, std::cos(hy)};
    const Quaternion qz{0.0f, 0.0f, std::sin(hz), std::cos(hz)};
    return qy * qx * qz;
}
