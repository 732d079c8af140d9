#pragma once

#include <vector>

// Root of everything that an owner or an owning list may free.
class TObject
{
public:
    TObject() = default;
    TObject(const TObject&) = delete;
    TObject& operator=(const TObject&) = delete;
    virtual ~TObject() = default;
};

class TOwnerObject;

// An object that knows the owner that frees it; freed on its own, it leaves the owner's list.
class TOwnedObject : public TObject
{
public:
    ~TOwnedObject() override;
    TOwnerObject* owner() const { return m_owner; }

private:
    friend class TOwnerObject;
    TOwnerObject* m_owner = nullptr;
};

class TOwnerObject : public TOwnedObject
{
public:
    ~TOwnerObject() override;

    // False for nullptr or the object itself.
    bool adopt(TObject* object);
    // Takes the object out of the owned list without freeing it.
    void release(TObject* object);
    // Replaces the object held in one of this owner's fields, freeing the old one when this owns it.
    template <typename T> bool setOwnedField(T*& field, T* newObject)
    {
        if (field && field != newObject && ownsDirectly(field)) {
            T* old = field;
            field = nullptr;
            delete old;
        }
        field = newObject;
        return adopt(newObject);
    }

    bool isOwning(const TObject* object) const;
    int ownedCount() const { return m_owned ? static_cast<int>(m_owned->size()) : 0; }

private:
    bool ownsDirectly(TObject* object) const;
    std::vector<TObject*>* m_owned = nullptr; // made on first use, dropped when empty
};

class TActionObject : public TOwnerObject
{
public:
    // Answers whether the object handled the notification.
    virtual bool handleAction(int flag, TObject* object);
};
