/*
 * Holds the one installed set of zone questions behind a mutex and implements the scripted set
 * that replays queued answers. Callers receive a shared pointer, so they ask outside that lock,
 * and a replaced set lives until its last holder releases it.
 */
#include "model/zone_questions.h"

namespace model {
namespace {

std::mutex g_QuestionsMutex;

// Returns a reference to the shared slot, so callers hold g_QuestionsMutex while using it.
std::shared_ptr<ZoneQuestions>& Installed() {
  static std::shared_ptr<ZoneQuestions> questions = std::make_shared<CancellingZoneQuestions>();
  return questions;
}

// The caller holds the queue's mutex. Queued 1, -1 come back as 1, -1, then 0.
int Take(std::deque<int>& queue) {
  if (queue.empty()) return 0;
  const int answer = queue.front();
  queue.pop_front();
  return answer;
}

}  // namespace

void ScriptedZoneQuestions::QueuePolarity(int answer) {
  std::lock_guard lock(mutex_);
  polarity_.push_back(answer);
}

void ScriptedZoneQuestions::QueueActuatorType(int answer) {
  std::lock_guard lock(mutex_);
  actuatorType_.push_back(answer);
}

int ScriptedZoneQuestions::AskPolarity() {
  std::lock_guard lock(mutex_);
  // Counted even when the queue is empty.
  ++polarityAsked_;
  return Take(polarity_);
}

int ScriptedZoneQuestions::AskActuatorType() {
  std::lock_guard lock(mutex_);
  ++actuatorTypeAsked_;
  return Take(actuatorType_);
}

int ScriptedZoneQuestions::polarityAsked() const {
  std::lock_guard lock(mutex_);
  return polarityAsked_;
}

int ScriptedZoneQuestions::actuatorTypeAsked() const {
  std::lock_guard lock(mutex_);
  return actuatorTypeAsked_;
}

void SetZoneQuestions(std::shared_ptr<ZoneQuestions> questions) {
  std::lock_guard lock(g_QuestionsMutex);
  // Null is replaced here, so GetZoneQuestions never returns null.
  Installed() = questions ? std::move(questions) : std::make_shared<CancellingZoneQuestions>();
}

std::shared_ptr<ZoneQuestions> GetZoneQuestions() {
  std::lock_guard lock(g_QuestionsMutex);
  return Installed();
}

}  // namespace model
