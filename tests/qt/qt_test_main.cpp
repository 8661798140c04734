// One application object for every front-end test, made only when tests run (listing them needs
// no display).
#include <gtest/gtest.h>

#include <QApplication>

namespace {

int gArgc = 1;
char gProgram[] = "qt_tests";
char* gArgv[] = {gProgram, nullptr};

class QtApplication : public ::testing::Environment {
 public:
  void SetUp() override { app_ = new QApplication(gArgc, gArgv); }
  void TearDown() override {
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new QtApplication);
  return RUN_ALL_TESTS();
}
