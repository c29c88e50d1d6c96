// Many requests through the transport and the stand-in: none may be lost or
// answered with another request's reply.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "ServiceTestSupport.h"

using namespace Corvanta;
using servicetest::acknowledges;
using servicetest::feedbackRequest;
using servicetest::numberedBlob;

namespace {

// Requests from first on, each numbered; answers how many went wrong.
int run(uint32_t first, int count) {
  int wrong = 0;
  for (int i = 0; i < count; ++i) {
    std::vector<unsigned char> blob = numberedBlob(first + static_cast<uint32_t>(i));
    if (!acknowledges(sendRequest(feedbackRequest(blob)), blob)) ++wrong;
  }
  return wrong;
}

class ServiceLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    servicetest::freshTransport();
    disableProxyFallback();
  }
  void TearDown() override { resetServiceTransport(); }
};

TEST_F(ServiceLoadTest, TenThousandRequestsThroughOneConnection) {
  servicetest::StandIn service;
  setServiceHost(service.hostAndPort().c_str());
  Socket* connection = openServiceConnection(false);
  ASSERT_NE(connection, nullptr);
  int fd = connection->fd;
  EXPECT_EQ(run(0, 10000), 0);
  EXPECT_EQ(openServiceConnection(false), connection);
  EXPECT_EQ(connection->fd, fd);
}

TEST_F(ServiceLoadTest, EightClientProcessesAtOnce) {
  servicetest::StandIn service;
  std::string host = service.hostAndPort();
  std::vector<pid_t> children;
  for (uint32_t child = 0; child < 8; ++child) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      resetServiceTransport();
      setServiceHost(host.c_str());
      int wrong = run(child * 100000, 1000);
      closeServiceConnection();
      _exit(wrong > 0 ? 1 : 0);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  EXPECT_TRUE(service.alive());
}

}  // namespace
