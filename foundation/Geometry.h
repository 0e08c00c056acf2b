#pragma once
#include <cstdint>

// Float geometry for rendering and placement (never simulation state).
struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    Quaternion operator*(const Quaternion& o) const {
        return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
                w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
    }
};

// q = qy * qx * qz, angles in degrees.
Quaternion eulerDegreesToQuaternion(float x, float y, float z);
