#include "support/object_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/objects.h"

namespace brel::test {

namespace {

TempDir *gProcessDir = nullptr;

class ObjectDirEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        dir_ = std::make_unique<TempDir>();
        gProcessDir = dir_.get();
        ASSERT_TRUE(ObjSetDirForTest(dir_->path().c_str()));
    }
    void TearDown() override {
        gProcessDir = nullptr;
        dir_.reset();
    }

private:
    std::unique_ptr<TempDir> dir_;
};

[[maybe_unused]] ::testing::Environment *const gObjectDirEnvironment =
    ::testing::AddGlobalTestEnvironment(new ObjectDirEnvironment);

}  // namespace

const std::string &ObjectDir() {
    static const std::string none;
    return gProcessDir != nullptr ? gProcessDir->path().native() : none;
}

ObjectDirScope::ObjectDirScope() {
    if (!ObjSetDirForTest(dir_.path().c_str()))
        throw std::runtime_error("object directory");
}

ObjectDirScope::~ObjectDirScope() {
    ObjSetDirForTest(ObjectDir().c_str());
}

std::string ObjectDirScope::Listing() const {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(dir_.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    std::string listing;
    for (const auto &name : names)
        listing += (listing.empty() ? "" : " ") + name;
    return listing;
}

}  // namespace brel::test
