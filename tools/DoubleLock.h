#pragma once
#include "store/RecordClasses.h"

#include <QDialog>
#include <QList>
#include <QString>
#include <cstdint>

class QLabel;
class QPushButton;
class QTableWidget;

// Double locks: keys that must be used together. A pair is a record of class 67 named by its remark; it holds
// its two keys in "l16", each key holds the pair in "l67", every entry written one way.
namespace DoubleLockFormUnit {

constexpr int PairClass = RecordClass::KeyPair;

int64_t findPair(int64_t keyA, int64_t keyB);
// 1 done, 2 the pair exists already (add) or does not exist (remove), 3 an id 0 or both the same, 0 refused.
int addPair(int64_t keyA, int64_t keyB, const QString& remark);
int removePair(int64_t keyA, int64_t keyB);
// Renames the pair of the two keys under write access with the pair locked; false when refused.
bool setPairRemark(int64_t keyA, int64_t keyB, const QString& remark);

struct TPairRow
{
    int64_t otherKey = 0;
    QString keyText;
    QString remark;
};
QList<TPairRow> pairRows(int64_t keyId);

// Pairs the key with each key row of the basket (not the key itself); the rows paired now or before leave the
// basket, the others stay. The number of pairs made; -1 when the basket holds no other key (the user is told). Where
// the user may not change one of the keys, nothing is paired and the refusal names that key.
int addPairsFromBasket(int64_t keyId);
// Whether addPairsFromBasket would be carried out: the user may change the key and every key of the basket.
bool offersPairsFromBasket(int64_t keyId);

void showDoubleLocks(int64_t keyId);

} // namespace DoubleLockFormUnit

class TDoubleLockForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDoubleLockForm(QWidget* parent = nullptr);
    void retranslate();
    void fill(int64_t keyId);
    void AddBtnClick();
    void RemoveBtnClick();
    void RemarkBtnClick();

    QLabel* InfoText = nullptr;
    QLabel* KeyLabel = nullptr;
    QTableWidget* Grid = nullptr;
    QPushButton* AddBtn = nullptr;
    QPushButton* RemarkBtn = nullptr;
    QPushButton* RemoveBtn = nullptr;
    QPushButton* CloseBtn = nullptr;

private:
    int64_t selectedKey() const;
    void showWholeNames();
    int64_t m_keyId = 0;
};
