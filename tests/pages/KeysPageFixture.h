#pragma once

#include "pages/FrameKeysUnit.h"
#include "tests/pages/PagesTestSupport.h"

#include <QSize>
#include <QString>
#include <memory>

namespace morvek::test {

inline constexpr int KeyClass = 4, BunchClass = 14, DoorClass = 3, PersonClass = 5, CylinderClass = 6, GroupClass = 7;

// The keys page over the shared keys fixture, made as the main window makes it and showing nothing yet; the
// page's program-wide state is reset around each test. Tests that seed more first make the page again.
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
        page = makePage();
    }
    void TearDown() override
    {
        page.reset();
        FrameKeysUnit::KeysEditMode = 0;
        FrameKeysUnit::CurrentKeyId = 0;
        KeysFixture::TearDown();
    }
    static std::unique_ptr<TFrameKeys> makePage()
    {
        auto p = std::make_unique<TFrameKeys>();
        p->resize(1280, 800);
        p->initLayout();
        p->refreshPage();
        return p;
    }

    // With MORVEK_SHOTS set, pictures of the page at both window sizes go into that folder.
    void shoot(const QString& name)
    {
        if (qEnvironmentVariableIsEmpty("MORVEK_SHOTS") || !page)
            return;
        for (const QSize size : {QSize(1280, 800), QSize(1920, 1080)}) {
            page->resize(size);
            page->grab().save(qEnvironmentVariable("MORVEK_SHOTS") + QStringLiteral("/KeysPage-") + name +
                              QLatin1Char('-') + QString::number(size.width()) + QStringLiteral(".png"));
        }
    }

    std::unique_ptr<TFrameKeys> page;
};

} // namespace morvek::test
