// RemoveSelf: an instant action that removes its target from the parent (with cleanup by default).
#pragma once
#include "engine/actions/ActionInstant.h"

namespace engine {

class RemoveSelf : public ActionInstant {
public:
    static RemoveSelf* create(bool isNeedCleanUp = true);

    void update(float time) override;
    RemoveSelf* clone() const override;
    RemoveSelf* reverse() const override;

protected:
    bool _isNeedCleanUp = true;
};

}  // namespace engine
