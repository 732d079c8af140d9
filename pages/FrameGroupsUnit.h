#pragma once

#include "pages/FrameMotherUnit.h"
#include "pages/LinkingFrameUnit.h"
#include "store/RecordClasses.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTabWidget;
class TMiniDB;

// What the locking groups page decides apart from its widgets.
namespace GroupsLogic {

constexpr int KeyClass = RecordClass::Key;
constexpr int CylinderClass = RecordClass::Cylinder;
constexpr int GroupClass = RecordClass::Group;

struct TGroupInput
{
    QString name;
    int64_t system = 0;
    QStringList remark;
};

using GroupSaveOutcome = FrameMotherUnit::RecordSaveOutcome;
using TGroupSaveResult = FrameMotherUnit::TRecordSaveResult;

// The whole save under write access: the name unique within its locking system, a new record, the lock, the
// fields and then the links through saveLinks; the lock goes unless a link list was refused. askFirst, given, is
// asked once the name check lets the save go ahead (FrameMotherUnit::TRecordSaveSteps).
TGroupSaveResult saveGroup(TMiniDB& db, int64_t id, const TGroupInput& input,
                           const std::function<bool(int64_t)>& saveLinks, const std::function<void()>& askFirst = {});

// Which link tab to bring forward after showing a group: the one with links when the other in front has none
// (tab 0 subgroups, 1 cylinders); the current one otherwise.
int tabWithLinks(int current, bool subgroupsMarked, bool cylindersMarked);

} // namespace GroupsLogic

// Page 4: locking groups with their subgroups, cylinders and group keys.
class TFrameGroups : public TFrameMother
{
    Q_OBJECT
public:
    explicit TFrameGroups(QWidget* parent = nullptr);
    ~TFrameGroups() override;

    // ---- the shell's view of the page
    QComboBox* keySystemCombo() override { return KeysystemCombo; }
    QComboBox* systemFilterCombo() override;

    // ---- page operations
    void initPage() override { setupPage(); }
    void setupPage();
    void translateTexts() override;
    void setBrowseState(int kind = 0) override;
    void setEditState() override;
    void clearRecord() override;
    void showRecord(int64_t id) override;
    bool startEdit() override;
    int handleKey(int key, Qt::KeyboardModifiers shift) override
    {
        Q_UNUSED(key);
        Q_UNUSED(shift);
        return 0;
    }
    void NewBtnClick() override;
    void SaveBtnClick() override;
    void setLinkContext(int64_t systemId);
    void linkEdBtnClick(TLinkingFrame* frame);

    // Published controls.
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLineEdit* NameEd = nullptr;
    QComboBox* KeysystemCombo = nullptr;
    QPlainTextEdit* RemMemo = nullptr;
    QTabWidget* LinkPageControl = nullptr;
    TLinkingFrame* LinkSubgroupsFrame = nullptr;
    TLinkingFrame* LinkCylsFrame = nullptr;
    QTabWidget* KeysPageControl = nullptr;
    TLinkingFrame* LinkKeysFrame = nullptr;

private:
    TLinkingFrames m_links;
};

namespace FrameGroupsUnit {
// The section "FrameGroups".
QString getText(int number);
} // namespace FrameGroupsUnit
