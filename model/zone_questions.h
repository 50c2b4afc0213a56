#pragma once
// The two questions a signal converter asks when it is linked to a zone that lacks a setting: the
// zone's polarity and the kind of its actuator. The user interface installs dialogs; without one the
// questions are answered with a cancel, so that nothing is linked on a guess.

#include <deque>
#include <memory>
#include <mutex>

namespace model {

class ZoneQuestions {
public:
  virtual ~ZoneQuestions() = default;
  // 1 positive, -1 negative, 0 cancelled.
  virtual int AskPolarity() = 0;
  // 1 a two-position actuator, 2 a three-position one, 0 cancelled.
  virtual int AskActuatorType() = 0;
};

// Answers every question with a cancel.
class CancellingZoneQuestions : public ZoneQuestions {
public:
  int AskPolarity() override { return 0; }
  int AskActuatorType() override { return 0; }
};

// For tests: answers from two queues (a cancel once a queue is empty) and counts the questions.
class ScriptedZoneQuestions : public ZoneQuestions {
public:
  void QueuePolarity(int answer);
  void QueueActuatorType(int answer);
  int AskPolarity() override;
  int AskActuatorType() override;
  int polarityAsked() const;
  int actuatorTypeAsked() const;

private:
  mutable std::mutex mutex_;
  std::deque<int> polarity_;
  std::deque<int> actuatorType_;
  int polarityAsked_ = 0;
  int actuatorTypeAsked_ = 0;
};

// The questions the program asks; the cancelling ones until the user interface installs its own. Null
// restores them.
void SetZoneQuestions(std::shared_ptr<ZoneQuestions> questions);
std::shared_ptr<ZoneQuestions> GetZoneQuestions();

}  // namespace model
