#include "link/exchange_session.h"

#include <algorithm>
#include <deque>
#include <optional>
#include <utility>

#include "link/exchange_launchers.h"
#include "link/exchange_texts.h"
#include "model/parameter.h"
#include "platform/bridge.h"
#include "platform/text.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kShowInterval = std::chrono::milliseconds(1000 / ExchangeSession::kShowsPerSecond);

// A log line with the counters at its time, or a new range of the progress bar.
struct ProgressEntry {
  bool range = false;
  std::string text;
  bool bold = false;
  std::uint32_t colour = 0;
  bool italic = false;
  int done = 0;
  int total = 0;  // the range's maximum for a range entry
  Clock::time_point at;
};

std::string ElapsedText(Clock::time_point start, Clock::time_point at) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(at - start);
  const long s = std::max<long>(0, static_cast<long>(seconds.count()));
  // "%H:%M:%S" of the elapsed time: the hours wrap at a day.
  return platform::text::Format("%02ld:%02ld:%02ld", (s / 3600) % 24, (s / 60) % 60, s % 60);
}

}  // namespace

class ExchangeDialogLink {
public:
  ExchangeDialogView* view = nullptr;  // user-interface thread only
  Clock::time_point start = Clock::now();
  Clock::time_point lastShown;  // user-interface thread only

  std::mutex mutex;  // guards the two below
  std::deque<ProgressEntry> queued;
  bool showPosted = false;  // a show is on its way to the user-interface thread

  // User-interface thread: shows the queued entries in order. Consecutive counters collapse into the
  // last of them; a new range comes after the counter before it, as it was asked for. The entries are
  // taken one by one, so that a show started from within a line's handler (a nested event loop) goes
  // on in order where this one stopped.
  void ShowQueued() {
    {
      std::lock_guard lock(mutex);
      showPosted = false;
    }
    struct Done {
      Clock::time_point& at;
      ~Done() { at = Clock::now(); }  // the next show comes an interval after this one's end
    } done{lastShown};
    while (view) {
      std::optional<ProgressEntry> e = Next();
      if (!e) break;
      if (e->range) {
        ShowCounter();
        view->SetProgressRange(e->total);
        continue;
      }
      view->AppendLogLine(e->text, e->bold, e->colour, e->italic);
      lastLineAt = e->at;
      if (e->total != 0) counter = std::pair{e->done, e->total};
    }
    if (!view) return;
    if (lastLineAt) view->SetElapsedText(ElapsedText(start, *std::exchange(lastLineAt, std::nullopt)));
    ShowCounter();
  }

  // User-interface thread: shows now, or when the interval since the last show has passed.
  static void ScheduleShow(const std::shared_ptr<ExchangeDialogLink>& link) {
    if (!link->view) return;
    const auto wait = link->lastShown + kShowInterval - Clock::now();
    if (wait <= Clock::duration::zero()) {
      link->ShowQueued();
      return;
    }
    link->view->CallLater(std::chrono::ceil<std::chrono::milliseconds>(wait), [link] { link->ShowQueued(); });
  }

private:
  std::optional<ProgressEntry> Next() {
    std::lock_guard lock(mutex);
    if (queued.empty()) return std::nullopt;
    ProgressEntry e = std::move(queued.front());
    queued.pop_front();
    return e;
  }
  void ShowCounter() {
    if (!counter) return;
    const auto [done, total] = *std::exchange(counter, std::nullopt);
    view->SetCounterText(platform::text::Format(exchange_texts::kCounterFormat, done, total));
    view->SetProgressPosition(done);
  }

  // What the last lines shown asked of the counter and the elapsed time, not shown yet.
  std::optional<std::pair<int, int>> counter;
  std::optional<Clock::time_point> lastLineAt;
};

struct ExchangeSession::PollState {
  std::mutex mutex;  // guards the handler
  PolledValueHandler handler;
  // Raised when polling ends; a batch of an earlier count is dropped.
  std::atomic<std::uint64_t> generation{0};

  void Handle(std::uint64_t of, const std::vector<PolledValue>& batch) {
    if (of != generation.load()) return;
    PolledValueHandler h;
    {
      std::lock_guard lock(mutex);
      h = handler;
    }
    if (!h) return;
    for (const PolledValue& value : batch) h(value);
  }
};

PolledValue PolledValue::Of(model::Parameter& parameter) {
  PolledValue v;
  v.parameter = &parameter;
  v.value = parameter.Value();
  v.status = parameter.Status();
  v.rawReply = parameter.RawReply();
  v.time = std::time(nullptr);
  return v;
}

ExchangeSession::ExchangeSession() : m_pPoll(std::make_shared<PollState>()) {}

ExchangeSession::~ExchangeSession() = default;

bool ExchangeSession::HasMainWindow() const {
  ExchangeHost* host = Host();
  return host && host->HasMainWindow();
}

// --- the exchange dialog ---

std::shared_ptr<ExchangeDialogLink> ExchangeSession::RegisterDialog(ExchangeDialogView& view) {
  auto link = std::make_shared<ExchangeDialogLink>();
  link->view = &view;
  link->lastShown = link->start - kShowInterval;
  std::lock_guard lock(m_Mutex);
  m_pDialog = link;
  m_bModifiedNoticed = false;
  m_bUserCancelled = false;
  return link;
}

void ExchangeSession::ForgetDialog(ExchangeDialogLink& link) { link.view = nullptr; }

bool ExchangeSession::DialogOpen() const {
  std::lock_guard lock(m_Mutex);
  return m_pDialog != nullptr;
}

namespace {

// Queues an entry; the first one after a show posts the next show to the user-interface thread.
void Queue(ExchangeHost* host, const std::shared_ptr<ExchangeDialogLink>& link, ProgressEntry entry) {
  bool post = false;
  {
    std::lock_guard lock(link->mutex);
    link->queued.push_back(std::move(entry));
    post = !std::exchange(link->showPosted, true);
  }
  if (!post || !host) return;
  if (!host->Bridge().Post([link] { ExchangeDialogLink::ScheduleShow(link); })) {
    std::lock_guard lock(link->mutex);
    link->showPosted = false;
  }
}

}  // namespace

std::shared_ptr<ExchangeDialogLink> ExchangeSession::Dialog() const {
  std::lock_guard lock(m_Mutex);
  return m_pDialog;
}

void ExchangeSession::ShowProgressLine(const std::string& text, bool bold, std::uint32_t colour, bool italic, int done,
                                       int total) {
  auto link = Dialog();
  if (!link) return;
  ProgressEntry e;
  e.text = text;
  e.bold = bold;
  e.colour = colour;
  e.italic = italic;
  e.done = done;
  e.total = total;
  e.at = Clock::now();
  Queue(Host(), link, std::move(e));
}

void ExchangeSession::ShowProgressRange(int maximum) {
  auto link = Dialog();
  if (!link) return;
  ProgressEntry e;
  e.range = true;
  e.total = maximum;
  Queue(Host(), link, std::move(e));
}

bool ExchangeSession::EndDialog(platform::Event* cancel) {
  std::shared_ptr<ExchangeDialogLink> link;
  {
    std::lock_guard lock(m_Mutex);
    link = std::exchange(m_pDialog, nullptr);
    if (cancel) cancel->ResetEvent();
  }
  if (!link) return false;
  ExchangeHost* host = Host();
  if (host) {
    host->Bridge().Post([link] {
      link->ShowQueued();
      if (link->view) link->view->EndDialog(0);
    });
  }
  return true;
}

bool ExchangeSession::CancelWhileRegistered(const ExchangeDialogLink& link, platform::Event& cancel) {
  std::lock_guard lock(m_Mutex);
  if (m_pDialog.get() != &link) return false;
  cancel.Set();
  return true;
}

// --- the document ---

void ExchangeSession::NoteDocumentModified() {
  ExchangeHost* host = Host();
  if (!host) return;
  if (host->Bridge().IsUiThread()) {
    host->SetDocumentModified();
    return;
  }
  if (m_bModifiedNoticed.exchange(true)) return;
  if (!host->Bridge().Post([host] { host->SetDocumentModified(); })) m_bModifiedNoticed = false;
}

// --- names to read again ---

void ExchangeSession::AppendForcedRereadNames(const std::string& entries) {
  std::lock_guard lock(m_Mutex);
  m_strForcedRereadNames += entries;
}

std::string ExchangeSession::ForcedRereadNames() const {
  std::lock_guard lock(m_Mutex);
  return m_strForcedRereadNames;
}

std::string ExchangeSession::TakeForcedRereadNames() {
  std::lock_guard lock(m_Mutex);
  return std::exchange(m_strForcedRereadNames, std::string());
}

// --- polled values ---

void ExchangeSession::SetPolledValueHandler(PolledValueHandler handler) {
  std::lock_guard lock(m_pPoll->mutex);
  m_pPoll->handler = std::move(handler);
}

bool ExchangeSession::DeliverPolledValues(std::vector<PolledValue> batch) {
  ExchangeHost* host = Host();
  if (!host || !host->HasMainWindow() || batch.empty()) return false;
  const std::uint64_t generation = m_pPoll->generation.load();
  return host->Bridge().Post([poll = m_pPoll, generation, batch = std::move(batch)] { poll->Handle(generation, batch); });
}

void ExchangeSession::EndPolling() {
  ExchangeHost* host = Host();
  if (host && host->Bridge().IsUiThread()) host->Bridge().DrainPending();
  ++m_pPoll->generation;
}

ExchangeSession& TheExchangeSession() {
  static ExchangeSession session;
  return session;
}
