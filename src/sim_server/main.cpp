// twap-sim: the simulated broker of one scenario as a FIX server, so that twap and twap-run in
// other processes can be stopped, killed and started again against a broker that keeps running.
//
//   twap-sim --scenario FILE --fix-port PORT [--speed X] [--store DIR] [--journal] [--fresh-day] [--max-connections N] [--logon-timeout S] [--tls-cert FILE --tls-key FILE [--tls-client-ca FILE]]
//
// The scenario's clock (its [clock] start and speed; --speed overrides the speed, `max` is not
// served and runs at the fallback speed) is installed at start and announced to every client at
// logon. With --tls-cert and --tls-key the FIX session runs over TLS with that certificate (PEM);
// --tls-client-ca also asks every client for a certificate signed by that CA. Lines go to standard output; SIGINT or SIGTERM stops the server (the client is logged
// out). Exit codes: 0 stopped, 2 bad arguments, 3 the scenario or the port refused.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/broker_factory.h"
#include "fix_adapter/fix_broker_server.h"
#include "platform/clock.h"
#include "sim/scenario.h"
#include "sim/sim_broker.h"
#include "platform/secret_memory.h"

namespace {

int Usage(const std::string& problem) {
  std::fprintf(stderr,
               "twap-sim: %s\n"
               "usage: twap-sim --scenario FILE --fix-port PORT [--speed X] [--store DIR] [--journal] [--fresh-day] [--max-connections N] [--logon-timeout S] [--tls-cert FILE --tls-key FILE [--tls-client-ca FILE]]\n",
               problem.c_str());
  return 2;
}

void Say(const std::string& line) {
  std::printf("%s twap-sim: %s\n", twap::FormatLocal(twap::NowTicks(), "%H:%M:%S").c_str(), line.c_str());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // The scenario's passwords are in memory: no core dump may hold them.
  twap::DisableCoreDumps(nullptr);
  std::string scenario, store = "twap-sim-fix", speed;
  int port = -1;
  int maxConnections = 16, logonTimeout = 10;
  std::string tlsCert, tlsKey, tlsClientCa;
  bool journal = false, fresh = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](std::string* out) {
      if (i + 1 >= argc) return false;
      *out = argv[++i];
      return true;
    };
    std::string text;
    if (a == "--scenario") {
      if (!value(&scenario)) return Usage("--scenario needs a file");
    } else if (a == "--fix-port") {
      if (!value(&text)) return Usage("--fix-port needs a port");
      char* end = nullptr;
      const long p = std::strtol(text.c_str(), &end, 10);
      if (end == text.c_str() || *end || p < 0 || p > 65535) return Usage("--fix-port takes 0 to 65535, not '" + text + "'");
      port = static_cast<int>(p);
    } else if (a == "--speed") {
      if (!value(&speed)) return Usage("--speed needs a value");
    } else if (a == "--store") {
      if (!value(&store)) return Usage("--store needs a directory");
    } else if (a == "--max-connections" || a == "--logon-timeout") {
      if (!value(&text)) return Usage(a + " needs a number");
      char* end = nullptr;
      const long n = std::strtol(text.c_str(), &end, 10);
      if (end == text.c_str() || *end || n < 1 || n > 3600) return Usage(a + " takes 1 to 3600, not '" + text + "'");
      (a == "--max-connections" ? maxConnections : logonTimeout) = static_cast<int>(n);
    } else if (a == "--tls-cert" || a == "--tls-key" || a == "--tls-client-ca") {
      if (!value(&text)) return Usage(a + " needs a file");
      (a == "--tls-cert" ? tlsCert : a == "--tls-key" ? tlsKey : tlsClientCa) = text;
    } else if (a == "--journal") {
      journal = true;
    } else if (a == "--fresh-day") {
      fresh = true;
    } else {
      return Usage("unknown argument '" + a + "'");
    }
  }
  if (scenario.empty()) return Usage("--scenario is required");
  if (port < 0) return Usage("--fix-port is required");
  if (tlsCert.empty() != tlsKey.empty()) return Usage("--tls-cert and --tls-key go together");
  if (!tlsClientCa.empty() && tlsCert.empty()) return Usage("--tls-client-ca needs --tls-cert and --tls-key");

  // SIGINT and SIGTERM stop the server: blocked here, before any thread starts (threads inherit
  // the mask), and taken by sigwait at the end.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  const std::string address = "sim://" + scenario;
  std::string error;
  if (!twap::CheckClockSpeedText(speed, &error)) return Usage(error);
  twap::SimulatedDayOptions dayOptions;
  dayOptions.speed = speed;
  dayOptions.journal = {journal, fresh};
  if (!twap::CheckFrontAddress(address, &error) || !twap::InstallScenarioClock(address, dayOptions, &error)) {
    std::fprintf(stderr, "twap-sim: %s\n", error.c_str());
    return 3;
  }
  // The day is opened now and kept open while serving: a kept day whose journal cannot be
  // continued is refused here, with the journal and how to start afresh, not at a client's login.
  std::shared_ptr<twap::sim::SimBroker> day = twap::OpenSimulatedBroker(address, dayOptions.journal, &error);
  if (!day) {
    std::fprintf(stderr, "twap-sim: %s\n", error.c_str());
    return 3;
  }
  // The speed the installed clock runs at, announced to the clients.
  double clockSpeed = 1;
  {
    std::string path;
    twap::sim::Scenario sc;
    if (twap::sim::SimBroker::ResolveAddress(address, &path, &error) && twap::sim::LoadScenario(path, &sc, &error)) {
      clockSpeed = sc.clock.virtualTime ? twap::kVirtualFallbackSpeed : sc.clock.speed;
    }
    if (!speed.empty()) clockSpeed = speed == "max" ? twap::kVirtualFallbackSpeed : std::strtod(speed.c_str(), nullptr);
  }

  twap::fix::FixBrokerServerSettings settings;
  settings.brokerAddress = address;
  settings.port = port;
  settings.storeDirectory = store + "/store";
  settings.logDirectory = store + "/log";
  settings.clockSpeed = clockSpeed;
  // The scenario's front drops are dropped connections for the client.
  settings.dropConnectionOnFrontDrop = true;
  settings.report = Say;
  settings.maxConnections = maxConnections;
  settings.logonTimeoutSeconds = logonTimeout;
  settings.certificateFile = tlsCert;
  settings.keyFile = tlsKey;
  settings.clientCaFile = tlsClientCa;
  auto server = twap::fix::FixBrokerServer::Start(settings, &error);
  if (!server) {
    std::fprintf(stderr, "twap-sim: %s\n", error.c_str());
    return 3;
  }

  char speedText[32];
  std::snprintf(speedText, sizeof speedText, "%g", clockSpeed);
  Say("serving " + scenario + " over FIX on port " + std::to_string(server->Port()) + ", clock speed " + speedText +
      (tlsCert.empty() ? "" : " with TLS") + " (clients: fix://127.0.0.1:" + std::to_string(server->Port()) + ")");
  int received = 0;
  sigwait(&stopSignals, &received);
  Say("stopping");
  server->Stop();
  return 0;
}
