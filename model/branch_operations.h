#pragma once
// What the branch operations need of the device beyond the per-parameter exchange: the write-all
// state and the two network-node branches for the network-node write, and the group write of the
// parameters whose last exchange failed.

#include <string_view>
#include <vector>

#include "model/exchange_context.h"

namespace model {

class DescBranch;
class Parameter;

// The exchange engine as a branch write sees it. A network-node branch (the branch that holds "Node"
// with linear index 0, or the one with index 10) written while a write-all operation runs switches
// its node off ("Node" = "0"), writes the node's group setting "in.Gr" and its sub-branches with the
// force-write-all flag set, and switches the node on again by writing its own parameters with "Node"
// at its real value. The node is switched on again even when the write was cancelled or failed on the
// way; a "Node" without a value is never switched off (the branch is then written plainly).
class BranchExchange : public ExchangeContext {
public:
  // Set while a write-all exchange runs.
  virtual bool WritingAll() const = 0;
  virtual void SetForceWriteAll(bool on) = 0;
  // The network-node branch the device remembers: node 0 holds "Node" with linear index 0, node 1
  // the one with index 10; null when the structure has none.
  virtual const DescBranch* NetworkNodeBranch(int node) const = 0;
  // FindDeviceParameter on the device's table.
  virtual Parameter* FindTableParameter(std::string_view name, int index) = 0;
  // Writes the value text at once even while the cancel request is set: the write that gives the node
  // back its value. 0 on success.
  virtual int RestoreParameter(Parameter& parameter) = 0;
};

inline constexpr int kNetworkNodeCount = 2;
inline constexpr int kNodeIndexOfNode[kNetworkNodeCount] = {0, 10};

// The exchange dialog's group-write mode.
inline constexpr int kExchangeGroupWrite = 18;

// What writing the failed parameters needs of the device and the exchange dialog.
class GroupWriteLauncher {
public:
  // The device's group-parameter list.
  virtual std::vector<Parameter*>& GroupParameters() = 0;
  virtual void SetProgressTotal(int total) = 0;
  // Runs the exchange dialog modally over the main window in `mode`; false when it could not run
  // (no main window), and then nothing was exchanged.
  virtual bool RunExchangeDialog(int mode) = 0;

protected:
  ~GroupWriteLauncher() = default;
};

enum class FailedWriteResult {
  kNothingFailed,  // no parameter of the branch has a failure status
  kNotRun,         // there were failed parameters, but the exchange could not run: nothing was written
  kWritten,        // the group write ran over the failed parameters
};

// Writes again the parameters of the branch whose last exchange failed (the status that a value was
// not written because the parameter is not initialised does not count).
FailedWriteResult WriteFailedParameters(GroupWriteLauncher& device, DescBranch& branch);

}  // namespace model
