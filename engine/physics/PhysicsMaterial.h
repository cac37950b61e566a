// PhysicsMaterial: density, restitution and friction of a physics shape. The engine only finds
// contacts, so the numbers are kept for the shapes' owners rather than used to move bodies.
#pragma once

namespace engine {

struct PhysicsMaterial {
    float density = 0.1f;
    float restitution = 0.5f;
    float friction = 0.5f;

    constexpr PhysicsMaterial() = default;
    constexpr PhysicsMaterial(float aDensity, float aRestitution, float aFriction)
        : density(aDensity), restitution(aRestitution), friction(aFriction) {}
};

// The material of shapes made without one.
constexpr PhysicsMaterial PHYSICSSHAPE_MATERIAL_DEFAULT{0.1f, 0.5f, 0.5f};

}  // namespace engine
