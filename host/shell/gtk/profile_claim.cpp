// The profile's holder keeps a lock file locked and listens on a Unix socket. The kernel drops
// the lock when its process ends, however it ends, so a killed program never keeps the next
// start out; only the lock's holder removes and binds the socket, so a stale socket is harmless.
#include "shell/profile_claim.hpp"

#include <errno.h>
#include <fcntl.h>
#include <gio/gio.h>
#include <gio/gunixsocketaddress.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app_config.hpp"
#include "instance/profile_files.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace velumen::shell {

namespace {

using gtk::GCharPtr;
using gtk::GErrorPtr;
using gtk::GObjectPtr;
using Clock = std::chrono::steady_clock;

// The holder may still be starting (its main loop answers only once its window is being made),
// so a later start waits this long before it gives up.
constexpr auto kClaimLimit = std::chrono::seconds(30);
constexpr auto kRetryPause = std::chrono::milliseconds(50);
// A caller that stops halfway through its request is dropped.
constexpr guint kCallerLimitSeconds = 10;

std::string system_error(const std::string& what, int code) { return what + ": " + std::strerror(code); }

void warn(const std::string& text) { std::fprintf(stderr, "velumen lite: %s\n", text.c_str()); }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&&) = delete;
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

// Only the same user may hand over a request, or take one.
bool same_user(GSocket* socket) {
  GError* error = nullptr;
  GObjectPtr<GCredentials> peer(g_socket_get_credentials(socket, &error));
  GErrorPtr failed(error);
  if (!peer) return false;
  const uid_t uid = g_credentials_get_unix_user(peer.get(), &error);
  GErrorPtr unknown(error);
  return !unknown && uid == getuid();
}

// What the holder's socket leads to; callers in flight keep it alive after the holder has gone.
struct Listening {
  bool open = true;
  std::function<void(instance::LaunchRequest)> handler;
  std::vector<instance::LaunchRequest> early;  // arrived before there was a handler

  void deliver(instance::LaunchRequest request) {
    if (!open) return;
    if (handler) {
      handler(std::move(request));
    } else {
      early.push_back(std::move(request));
    }
  }
};
using ListeningRef = std::shared_ptr<Listening>;

// One caller's connection, from its first byte to the answer.
struct Caller {
  ListeningRef listening;
  GObjectPtr<GSocketConnection> connection;
  std::string received;
  std::string answer;
  std::array<char, 4096> chunk{};
};

void read_more(std::unique_ptr<Caller> caller);

void on_answered(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Caller> caller(static_cast<Caller*>(data));
  GError* error = nullptr;
  g_output_stream_write_all_finish(G_OUTPUT_STREAM(stream), result, nullptr, &error);
  GErrorPtr failed(error);
  // Dropping the connection closes it.
}

void answer(std::unique_ptr<Caller> caller, const Result<bool>& outcome) {
  if (!outcome) warn("refused a request from another start: " + outcome.error());
  caller->answer = instance::encode_answer(outcome);
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(caller->connection.get()));
  Caller* held = caller.release();
  g_output_stream_write_all_async(out, held->answer.data(), held->answer.size(), G_PRIORITY_DEFAULT, nullptr,
                                  on_answered, held);
}

void on_read(GObject* stream, GAsyncResult* result, gpointer data) {
  std::unique_ptr<Caller> caller(static_cast<Caller*>(data));
  GError* error = nullptr;
  const gssize count = g_input_stream_read_finish(G_INPUT_STREAM(stream), result, &error);
  GErrorPtr failed(error);
  // Gone, stalled, or closed before the end of its line: there is nothing to act on.
  if (count <= 0) return;
  caller->received.append(caller->chunk.data(), static_cast<std::size_t>(count));
  const std::size_t end = caller->received.find('\n');
  if (end == std::string::npos) {
    if (caller->received.size() > instance::kMaxRequestBytes) {
      answer(std::move(caller), Error{"the request is too long"});
    } else {
      read_more(std::move(caller));
    }
    return;
  }
  Result<instance::LaunchRequest> request =
      instance::decode_request(std::string_view(caller->received).substr(0, end));
  if (!request) {
    answer(std::move(caller), Error{request.error()});
    return;
  }
  ListeningRef listening = caller->listening;
  if (!listening->open) return;  // the window is going: the caller tries again and takes over
  answer(std::move(caller), true);
  listening->deliver(std::move(request).value());
}

void read_more(std::unique_ptr<Caller> caller) {
  GInputStream* in = g_io_stream_get_input_stream(G_IO_STREAM(caller->connection.get()));
  Caller* held = caller.release();
  g_input_stream_read_async(in, held->chunk.data(), held->chunk.size(), G_PRIORITY_DEFAULT, nullptr, on_read,
                            held);
}

gboolean on_incoming(GSocketService* /*service*/, GSocketConnection* connection, GObject* /*source*/,
                     gpointer data) {
  const ListeningRef& listening = *static_cast<ListeningRef*>(data);
  GSocket* socket = g_socket_connection_get_socket(connection);
  if (!listening->open || !same_user(socket)) return TRUE;  // closed once the service lets go of it
  g_socket_set_timeout(socket, kCallerLimitSeconds);
  auto caller = std::make_unique<Caller>();
  caller->listening = listening;
  caller->connection.reset(G_SOCKET_CONNECTION(g_object_ref(connection)));
  read_more(std::move(caller));
  return TRUE;
}

class GioProfileHolder final : public ProfileHolder {
 public:
  explicit GioProfileHolder(std::optional<Descriptor> lock) : lock_(std::move(lock)) {}

  GioProfileHolder(const GioProfileHolder&) = delete;
  GioProfileHolder& operator=(const GioProfileHolder&) = delete;

  // The lock is released last, when `lock_` closes.
  ~GioProfileHolder() override { stop_listening(); }

  void stop_listening() override {
    listening_->open = false;
    listening_->handler = nullptr;
    listening_->early.clear();
    if (service_) {
      g_socket_service_stop(service_.get());
      g_socket_listener_close(G_SOCKET_LISTENER(service_.get()));
      service_.reset();
    }
    // Removed while the lock is still held, so that it is never a later holder's socket.
    if (socket_path_) unlink(socket_path_->c_str());
    socket_path_.reset();
  }

  Result<bool> listen(const std::string& path) {
    GCharPtr folder(g_path_get_dirname(path.c_str()));
    if (g_mkdir_with_parents(folder.get(), 0700) != 0) {
      return Error{system_error("cannot create " + std::string(folder.get()), errno)};
    }
    // Whatever is there was left by an earlier holder: only the lock's holder binds this path.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
      return Error{system_error("cannot remove the old socket " + path, errno)};
    }
    GObjectPtr<GSocketService> service(g_socket_service_new());
    GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path.c_str()));
    GError* error = nullptr;
    if (!g_socket_listener_add_address(G_SOCKET_LISTENER(service.get()), address.get(), G_SOCKET_TYPE_STREAM,
                                       G_SOCKET_PROTOCOL_DEFAULT, nullptr, nullptr, &error)) {
      GErrorPtr failed(error);
      return Error{"cannot listen on " + path + ": " + failed->message};
    }
    g_signal_connect_data(service.get(), "incoming", G_CALLBACK(on_incoming), new ListeningRef(listening_),
                          [](gpointer data, GClosure*) { delete static_cast<ListeningRef*>(data); },
                          GConnectFlags(0));
    service_ = std::move(service);
    socket_path_ = path;
    return true;
  }

  void on_request(std::function<void(instance::LaunchRequest)> handler) override {
    listening_->handler = std::move(handler);
    for (auto& request : std::exchange(listening_->early, {})) listening_->deliver(std::move(request));
  }

 private:
  std::optional<Descriptor> lock_;  // first member: closed last
  ListeningRef listening_ = std::make_shared<Listening>();
  GObjectPtr<GSocketService> service_;
  std::optional<std::string> socket_path_;
};

Claim take_profile(std::optional<Descriptor> lock, const std::optional<std::string>& socket) {
  auto holder = std::make_unique<GioProfileHolder>(std::move(lock));
  if (!socket) {
    warn("the data folder's path is too long for a socket: later starts cannot reach this window");
  } else if (Result<bool> listening = holder->listen(*socket); !listening) {
    warn(listening.error() + ": later starts cannot reach this window");
  }
  return Claim{std::move(holder)};
}

enum class Handover { delivered, not_listening, dropped };

// Hands the request's line to the holder listening on `path`. `not_listening` when nobody
// accepts (the holder is still starting, or ending); `dropped` when it went away before answering.
Result<Handover> hand_over(const std::string& path, const std::string& line, Clock::time_point deadline) {
  GError* error = nullptr;
  GObjectPtr<GSocket> socket(
      g_socket_new(G_SOCKET_FAMILY_UNIX, G_SOCKET_TYPE_STREAM, G_SOCKET_PROTOCOL_DEFAULT, &error));
  if (!socket) {
    GErrorPtr failed(error);
    return Error{std::string("cannot make a socket: ") + failed->message};
  }
  GObjectPtr<GSocketAddress> address(g_unix_socket_address_new(path.c_str()));
  if (!g_socket_connect(socket.get(), address.get(), nullptr, &error)) {
    GErrorPtr failed(error);
    return Handover::not_listening;
  }
  if (!same_user(socket.get())) return Error{"the socket " + path + " belongs to another user"};
  const auto left = std::chrono::ceil<std::chrono::seconds>(deadline - Clock::now()).count();
  g_socket_set_timeout(socket.get(), static_cast<guint>(std::max<long long>(1, left)));

  for (std::size_t sent = 0; sent < line.size();) {
    const gssize count = g_socket_send(socket.get(), line.data() + sent, line.size() - sent, nullptr, &error);
    if (count < 0) {
      GErrorPtr failed(error);
      return Handover::dropped;
    }
    sent += static_cast<std::size_t>(count);
  }
  std::string answer;
  std::array<char, 512> buffer{};
  while (answer.find('\n') == std::string::npos) {
    const gssize count = g_socket_receive(socket.get(), buffer.data(), buffer.size(), nullptr, &error);
    if (count < 0) {
      GErrorPtr failed(error);
      // Sent but never answered: sending again could open the files twice.
      if (g_error_matches(failed.get(), G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) {
        return Error{"the program running on this profile does not answer"};
      }
      return Handover::dropped;
    }
    if (count == 0) return Handover::dropped;
    answer.append(buffer.data(), static_cast<std::size_t>(count));
    if (answer.size() > instance::kMaxAnswerBytes) break;
  }
  Result<bool> outcome = instance::decode_answer(answer.substr(0, answer.find('\n')));
  if (!outcome) return Error{"the program running on this profile refused the request: " + outcome.error()};
  return Handover::delivered;
}

}  // namespace

Result<Claim> claim_profile(const instance::LaunchRequest& request) {
  const std::string app_id(config::kIdentity.application_id);
  GCharPtr data(g_build_filename(g_get_user_data_dir(), app_id.c_str(), nullptr));
  // Without a lock the program still starts, unguarded: refusing to start would be worse.
  if (g_mkdir_with_parents(data.get(), 0700) != 0) {
    warn(system_error("cannot create the data folder " + std::string(data.get()), errno));
    return Claim{std::make_unique<GioProfileHolder>(std::nullopt)};
  }
  const std::string lock_file = instance::lock_path(data.get());
  Descriptor lock(open(lock_file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (lock.get() < 0) {
    warn(system_error("cannot open " + lock_file + "; starting without the check for a running window", errno));
    return Claim{std::make_unique<GioProfileHolder>(std::nullopt)};
  }
  const std::optional<std::string> socket = instance::socket_path(data.get(), g_get_user_runtime_dir());
  const std::string line = instance::encode_request(request);
  const auto deadline = Clock::now() + kClaimLimit;
  while (true) {
    if (flock(lock.get(), LOCK_EX | LOCK_NB) == 0) return take_profile(std::move(lock), socket);
    if (errno != EWOULDBLOCK && errno != EINTR) {
      warn(system_error("cannot lock " + lock_file + "; starting without the check for a running window", errno));
      return Claim{std::make_unique<GioProfileHolder>(std::nullopt)};
    }
    if (socket) {
      Result<Handover> handed = hand_over(*socket, line, deadline);
      if (!handed) return Error{handed.error()};
      if (*handed == Handover::delivered) return Claim{};
    }
    if (Clock::now() >= deadline) return Error{"another start holds this profile and does not answer"};
    std::this_thread::sleep_for(kRetryPause);
  }
}

}  // namespace velumen::shell
