// Parameter requests from several threads at once, as the transmit and scan threads and the
// user-interface thread make them: each on its own parameters, the port opened only for the requests.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/net_protocol.h"
#include "link/support/sim_fixture.h"
#include "model/app_state.h"

namespace {

TEST(ParameterRequestThreads, RequestsOfSeveralThreadsEachGetTheirOwnValuesAndAttributes) {
  model::theAppState().Reset();
  model::theAppState().m_nAccessLevel = model::kAccessFull;
  linktest::SimLink link;
  NetProtocol& protocol = link.protocol();
  ASSERT_FALSE(protocol.Port().IsOpen());

  constexpr int kRounds = 15;
  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  // Readers of values with attributes (two frames each, with others' frames between them) and a
  // writer whose values come back.
  for (int channel = 0; channel < 3; ++channel) {
    threads.emplace_back([&, channel] {
      auto p = linktest::MakeParameter("Lo.L", channel);
      for (int i = 0; i < kRounds; ++i) {
        if (protocol.RequestParameter(true, *p) != 0 || p->Value() != "0.000" || p->Access() != 1) ++failures;
      }
    });
  }
  threads.emplace_back([&] {
    auto p = linktest::MakeParameter("F.tim", 5);
    for (int i = 0; i < kRounds; ++i) {
      p->SetValue(std::to_string(100 + i));
      if (protocol.RequestParameter(false, *p) != 0 || p->Value() != std::to_string(100 + i)) ++failures;
    }
  });
  for (std::thread& t : threads) t.join();

  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(link.device().Value("F.tim", 5), std::vector<std::uint8_t>{100 + kRounds - 1});
  EXPECT_EQ(link.device().GetStatistics().framesRejected, 0u);
  EXPECT_FALSE(protocol.Port().IsOpen());  // the last lease closed what the first one opened
  model::theAppState().Reset();
}

}  // namespace
