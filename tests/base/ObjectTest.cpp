/*
 * Checks the runtime class information that the DECLARE_/IMPLEMENT_ macros attach to CObject
 * subclasses: class names, IsKindOf along the base chain, and creation by name, which only the
 * DYNCREATE classes support. It also checks that exceptions report their UTF-16 text both through
 * GetErrorMessage and, in UTF-8, through what().
 */
#include <gtest/gtest.h>

#include "base/Exception.h"
#include "base/Object.h"

class Animal : public CObject {
    DECLARE_DYNCREATE(Animal)
};
class Dog : public Animal {
    DECLARE_DYNCREATE(Dog)
};
// Stone gets only DYNAMIC, so it has runtime class information but no way to be created by name.
class Stone : public CObject {
    DECLARE_DYNAMIC(Stone)
};

IMPLEMENT_DYNCREATE(Animal, CObject)
IMPLEMENT_DYNCREATE(Dog, Animal)
IMPLEMENT_DYNAMIC(Stone, CObject)

TEST(ObjectTest, RuntimeClassQueries) {
    Dog dog;
    const CObject& asObject = dog;
    EXPECT_STREQ(asObject.GetRuntimeClass()->m_lpszClassName, "Dog");
    // IsKindOf walks the base chain upwards: Dog to Animal to CObject. It never walks down, as the
    // Animal check below shows.
    EXPECT_TRUE(asObject.IsKindOf(RUNTIME_CLASS(Animal)));
    EXPECT_TRUE(asObject.IsKindOf(RUNTIME_CLASS(CObject)));
    EXPECT_FALSE(asObject.IsKindOf(RUNTIME_CLASS(Stone)));
    EXPECT_FALSE(Animal().IsKindOf(RUNTIME_CLASS(Dog)));
}

TEST(ObjectTest, CreationByClassName) {
    auto created = CRuntimeClass::CreateObject("Dog");
    ASSERT_NE(created, nullptr);
    EXPECT_TRUE(created->IsKindOf(RUNTIME_CLASS(Dog)));
    // Stone is registered under its name, but DECLARE_DYNAMIC gives it no creation function, so a
    // lookup by name and a direct CreateObject both give nullptr.
    EXPECT_EQ(CRuntimeClass::CreateObject("Stone"), nullptr);  // not dynamically creatable
    EXPECT_EQ(CRuntimeClass::CreateObject("NoSuchClass"), nullptr);
    EXPECT_EQ(RUNTIME_CLASS(Stone)->CreateObject(), nullptr);
}

TEST(ObjectTest, ExceptionsCarryTheirText) {
    try {
        throw CInvalidArgException(u"bad position \u00E9");
    } catch (const CException& e) {
        std::u16string text;
        EXPECT_TRUE(e.GetErrorMessage(text));
        EXPECT_EQ(text, u"bad position \u00E9");
        // what() gives the same message encoded as UTF-8, so the single é becomes two bytes.
        EXPECT_STREQ(e.what(), "bad position \xC3\xA9");
        EXPECT_TRUE(e.IsKindOf(RUNTIME_CLASS(CInvalidArgException)));
    }
    std::u16string text = u"old";
    // A plain CException carries no text, so GetErrorMessage reports false.
    EXPECT_FALSE(CException().GetErrorMessage(text));
}
