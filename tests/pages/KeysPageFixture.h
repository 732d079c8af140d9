#pragma once

#include "pages/FrameKeysUnit.h"
#include "tests/pages/PagesTestSupport.h"

#include <memory>

namespace morvek::test {

inline constexpr int KeyClass = 4, BunchClass = 14, DoorClass = 3, PersonClass = 5, CylinderClass = 6, GroupClass = 7;

// The keys page over the shared keys fixture, showing nothing yet.
class KeysPageFixture : public KeysFixture
{
protected:
    void SetUp() override
    {
        KeysFixture::SetUp();
        if (HasFatalFailure())
            return;
        FrameKeysUnit::CurrentKeyId = 0;
        FrameKeysUnit::KeysEditMode = 0;
        page = std::make_unique<TFrameKeys>();
        page->resize(1280, 800);
        page->initLayout();
        page->refreshPage();
    }
    void TearDown() override
    {
        page.reset();
        FrameKeysUnit::KeysEditMode = 0;
        FrameKeysUnit::CurrentKeyId = 0;
        KeysFixture::TearDown();
    }

    std::unique_ptr<TFrameKeys> page;
};

} // namespace morvek::test
