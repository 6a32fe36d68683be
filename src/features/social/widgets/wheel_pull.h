#pragma once
// Pull-to-refresh with a mouse wheel: upward wheel movement while a list rests at its top adds up, and once it
// passes three notches the pull counts once and starts again from nothing. Any other movement ends the pull.

namespace zv {

class WheelPull
{
public:
    static constexpr int kDistance = 360;  // three notches of 120

    // Whether this wheel movement completes a pull.
    bool take(int deltaY, bool atTop)
    {
        if (!atTop || deltaY <= 0) {
            pulled_ = 0;
            return false;
        }
        pulled_ += deltaY;
        if (pulled_ < kDistance)
            return false;
        pulled_ = 0;
        return true;
    }

private:
    int pulled_ = 0;
};

} // namespace zv
