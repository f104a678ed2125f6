// The core's texts for the causes the internet library reports, and logins
// over HTTPS, through DownloadDay against the loopback HTTPS and FTP
// servers.
#include "transfer/transfer_errors.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "base/last_error.h"
#include "base/request_state.h"
#include "catalogue/catalogue.h"
#include "ftp_fixture.h"
#include "https_fixture.h"
#include "result_codes.h"
#include "status_recorder.h"
#include "test_day.h"
#include "test_support.h"
#include "transfer/download.h"
#include "transfer/retry_policy.h"

namespace stanvex {
namespace {

using testing::CodeOf;
using testing::OneOrZero;

using testing::Exists;
using testing::FtpServer;
using testing::FtpServerOptions;
using testing::HttpsServer;
using testing::HttpsServerOptions;
using testing::ReadFile;
using testing::ScratchDir;
using testing::StatusRecorder;
using testing::TestCertificates;
using testing::WriteFile;

const char kObs[] = "/pub/2002/034/abcd0340.02o.Z";
const char kNav[] = "/pub/2002/034/abcd0340.02n.Z";

class TransferErrorsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetLibraryStateForTesting();
    ASSERT_TRUE(TestCertificates::Get().ok()) << TestCertificates::Get().error();
    // Only the test authority is trusted, whatever the machine's settings.
    ::unsetenv("CURL_CA_BUNDLE");
    ::unsetenv("SSL_CERT_DIR");
    ::setenv("SSL_CERT_FILE", TestCertificates::Get().Authority().c_str(), 1);
    ::setenv("NETRC", home_.File("netrc").c_str(), 1);
    nav_ = ReadFile(testing::SharedData("compress/brdc2800.15n.Z"));
    ASSERT_FALSE(nav_.empty());
    std::filesystem::create_directories(root_.path() + "/pub/2002/034");
    WriteFile(root_.path() + kObs, nav_);  // any compressed bytes will do
    WriteFile(root_.path() + kNav, nav_);
    Internet = InternetBinding{};
    ASSERT_EQ(CodeOf(BindInternetLibrary("wininet.dll", &Internet)), 0) << LastErrorText;
    ASSERT_EQ(::chdir(work_.path().c_str()), 0);
    SetRetryPauseDivisorForTesting(100);
  }
  void TearDown() override {
    SetRetryPauseDivisorForTesting(1);
    if (catalogue_.pServices != nullptr) vClearMem(&catalogue_);
    ::unsetenv("SSL_CERT_FILE");
    ::unsetenv("NETRC");
    ::unsetenv("STANVEX_STALL_SECONDS");
  }

  // A catalogue whose one service is at address; the job of its station.
  DayFiles Job(const std::string& address) {
    std::string text = "Service {\nServId: ABC\nftpAd: " + address +
                        "\noFile: /pub/<YYYY>/<JJJ>/<XXXX><JJJ>0.<yy>o.Z"
                        "\nnFile: /pub/<YYYY>/<JJJ>/<XXXX><JJJ>0.<yy>n.Z\nFtype: Z\n}\n"
                        "Station {\nsName: abcd\nlat: 45 0 0 N\nlon: 75 0 0 W\nht: 100\n"
                        "serv: ABC\n}\n";
    if (catalogue_.pServices != nullptr) vClearMem(&catalogue_);
    WriteFile(catalogue_dir_.File("manufact.dwn"), text);
    catalogue_ = Serv_Sta{};
    catalogue_.iServiceSize = sizeof(ServiceRecord);
    catalogue_.iStationSize = sizeof(StationRecord);
    std::string directory = catalogue_dir_.path();
    EXPECT_EQ(iInitalizeNEW(directory.data(), work_.path().c_str(), &catalogue_), 0)
        << LastErrorText;
    DayFiles job;
    std::memset(&job, 0, sizeof job);
    job.station = &catalogue_.pStations[0];
    job.service = FindService("ABC");
    job.day.seconds = kFeb3rd2002;
    job.day.ComputeFromSeconds();
    return job;
  }

  HttpsServerOptions Options() {
    HttpsServerOptions options;
    options.root = root_.path();
    return options;
  }

  std::string Local(const char* name) { return work_.File(name); }

  testing::CurrentDirGuard directory_guard_;
  ScratchDir root_;
  ScratchDir work_;
  ScratchDir home_;
  ScratchDir catalogue_dir_;
  Serv_Sta catalogue_{};
  std::string nav_;
};

TEST_F(TransferErrorsTest, JobLoginGoesOverHttpsAsBasicAuthentication) {
  HttpsServerOptions options = Options();
  options.user = "alice:s3cretPW";
  HttpsServer server(options);
  ASSERT_TRUE(server.running()) << server.error();
  DayFiles job = Job(server.Url());
  job.userName = "alice";
  job.password = "s3cretPW";
  ASSERT_EQ(OneOrZero(DownloadDay(LibraryTransferLink(), &job)), 1) << LastErrorText;
  EXPECT_TRUE(ReadFile(Local("abcd0340.02o.Z")) == nav_);
  EXPECT_EQ(server.CountLog("AUTH alice:s3cretPW"), 2);

  job.password = "wrong";
  StatusRecorder recorder;
  EXPECT_EQ(OneOrZero(DownloadDay(LibraryTransferLink(), &job)), 0);
  EXPECT_EQ(recorder.Count(STATUS_ERROR, "Error in GetFile"), 1);
  EXPECT_STREQ(LastErrorText,
               "Error unable to download file abcd0340.02o.Z.\n    the server 127.0.0.1 refused "
               "the login (HTTP 401 or FTP 530): check the user name and password or the netrc "
               "file");
}

TEST_F(TransferErrorsTest, CertificateFailuresNameTheHost) {
  const std::pair<const char*, const char*> cases[] = {
      {"untrusted",
       "Error the certificate of the server 127.0.0.1 is not trusted. A private certificate "
       "authority can be named with SSL_CERT_FILE or SSL_CERT_DIR"},
      {"wrongname",
       "Error the certificate of the server 127.0.0.1 was issued for another host name"}};
  for (const auto& [certificate, text] : cases) {
    HttpsServerOptions options = Options();
    options.certificate = certificate;
    HttpsServer server(options);
    ASSERT_TRUE(server.running()) << server.error();
    StatusRecorder recorder;
    DayFiles job = Job(server.Url());
    EXPECT_EQ(OneOrZero(DownloadDay(LibraryTransferLink(), &job)), 0);
    EXPECT_EQ(recorder.Count(STATUS_ERROR, "Error in FTP Connect"), 1);
    EXPECT_STREQ(LastErrorText, text);
  }
  // CURL_CA_BUNDLE, when set, is the one that decides.
  ::setenv("CURL_CA_BUNDLE", "/etc/nowhere.pem", 1);
  HttpsServer server(Options());
  ASSERT_TRUE(server.running()) << server.error();
  DayFiles job = Job(server.Url());
  EXPECT_EQ(OneOrZero(DownloadDay(LibraryTransferLink(), &job)), 0);
  ::unsetenv("CURL_CA_BUNDLE");
  EXPECT_STREQ(LastErrorText,
               "Error the certificate of the server 127.0.0.1 is not trusted by the authorities "
               "of CURL_CA_BUNDLE (/etc/nowhere.pem), which takes precedence over SSL_CERT_FILE "
               "and SSL_CERT_DIR");
}

// Causes this program finds itself, and answers cut short, each with its own
// text; each reported once, with no secret in it.
TEST_F(TransferErrorsTest, RefusalsAndCutTransfersHaveTheirOwnTexts) {
  const std::string file = "Error unable to download file abcd0340.02o.Z.\n    ";
  const std::string netrc = home_.File("netrc");
  const struct {
    std::function<void(HttpsServerOptions&)> setup;
    std::string netrc;
    std::string text;
  } cases[] = {
      {[](HttpsServerOptions& o) { o.status = {{"*o.Z", 404}}; }, "",
       file + "the file does not exist on the HTTPS server 127.0.0.1"},
      {[](HttpsServerOptions& o) { o.drops = {{"*o.Z", 100}}; }, "",
       file + "the transfer was cut: the connection to 127.0.0.1 ended before the whole file "
              "arrived"},
      {[](HttpsServerOptions& o) { o.bigHeaders = {{"*o.Z", 200 * 1024, 200 * 1024}}; }, "",
       file + "the answer of the server 127.0.0.1 was refused: its response header is over the "
              "size limit"},
      {[](HttpsServerOptions& o) { o.redirects = {{"*o.Z", "https://eve:pw9@127.0.0.1/x.Z"}}; },
       "", file + "the server 127.0.0.1 redirected to an address with a login written into it, "
                  "which this program refuses to follow"},
      {[](HttpsServerOptions&) {}, "machine 127.0.0.1 login n1 secret-pw password\n",
       file + "the netrc file " + netrc + " has an unusable entry for 127.0.0.1 or a server it "
              "redirected to: a keyword without its value (login, password, account or macdef)"},
      {[](HttpsServerOptions&) {}, std::string(2 << 20, '\n'),
       file + "the netrc file " + netrc + " is larger than 1 MiB, the most that is read, so no "
              "login is taken from it"}};
  for (const auto& each : cases) {
    HttpsServerOptions options = Options();
    each.setup(options);
    HttpsServer server(options);
    ASSERT_TRUE(server.running()) << server.error();
    WriteFile(netrc, each.netrc);
    StatusRecorder recorder;
    DayFiles job = Job(server.Url());
    EXPECT_EQ(OneOrZero(DownloadDay(LibraryTransferLink(), &job)), 0);
    EXPECT_EQ(LastErrorText, each.text);
    EXPECT_EQ(recorder.Count(STATUS_ERROR, "Error in GetFile"),
              each.text.find("cut") != std::string::npos ? 3 : 1)
        << "only a cut transfer is tried again";
    EXPECT_EQ(std::string(LastErrorText).find("secret-pw"), std::string::npos);
  }

  // Over FTP the netrc file is read for the login itself: nothing is sent.
  FtpServerOptions ftp;
  ftp.root = root_.path();
  FtpServer server(ftp);
  ASSERT_TRUE(server.running()) << server.error();
  WriteFile(netrc, "machine 127.0.0.1 login n1 password\n");
  StatusRecorder recorder;
  DayFiles job = Job(server.Address());
  EXPECT_EQ(OneOrZero(DownloadDay(LibraryTransferLink(), &job)), 0);
  EXPECT_EQ(recorder.Count(STATUS_ERROR, "Error in FTP Connect"), 1);
  EXPECT_EQ(LastErrorText, "Error the netrc file " + netrc +
                               " has an unusable entry for 127.0.0.1: a keyword without its value "
                               "(login, password, account or macdef). Nothing was sent to the "
                               "server");
  EXPECT_EQ(server.CountLog("USER"), 0);
}

TEST_F(TransferErrorsTest, WebPagesAndRefusalsHaveTheirOwnTexts) {
  HttpsServerOptions options = Options();
  options.html = {"*o.Z"};
  options.status = {{"*n.Z", 403}};
  HttpsServer server(options);
  ASSERT_TRUE(server.running()) << server.error();
  DayFiles job = Job(server.Url() + "/");
  EXPECT_EQ(OneOrZero(DownloadDay(LibraryTransferLink(), &job)), 0);
  EXPECT_STREQ(LastErrorText,
               "the server answered with a web page, not the file; a login may be needed for "
               "127.0.0.1");
  EXPECT_FALSE(Exists(Local("abcd0340.02o.Z")));
  EXPECT_FALSE(Exists(Local("abcd0340.02o.Z.part")));

  HttpsServerOptions forbidden = Options();
  forbidden.status = {{"*o.Z", 403}};
  HttpsServer server2(forbidden);
  ASSERT_TRUE(server2.running()) << server2.error();
  job = Job(server2.Url());
  EXPECT_EQ(OneOrZero(DownloadDay(LibraryTransferLink(), &job)), 0);
  EXPECT_STREQ(LastErrorText,
               "Error unable to download file abcd0340.02o.Z.\n    access was denied by the "
               "server 127.0.0.1 (HTTP 403) or to the working folder");
}

// The single sign-on pattern through a whole day: the login host's netrc
// entry lets the files arrive; without it the day fails with the login
// text; the data host never sees the password.
TEST_F(TransferErrorsTest, LoginHostFromNetrcCompletesTheDay) {
  HttpsServerOptions options = Options();
  options.loginBind = "127.0.0.2";
  options.loginUser = "bob:Earth-pw1";
  HttpsServer server(options);
  ASSERT_TRUE(server.running()) << server.error();
  DayFiles job = Job(server.Url());
  EXPECT_EQ(OneOrZero(DownloadDay(LibraryTransferLink(), &job)), 0);
  EXPECT_STREQ(LastErrorText,
               "Error unable to download file abcd0340.02o.Z.\n    the server 127.0.0.1 refused "
               "the login (HTTP 401 or FTP 530): check the user name and password or the netrc "
               "file");

  WriteFile(home_.File("netrc"), "machine 127.0.0.2 login bob password Earth-pw1\n");
  ASSERT_EQ(OneOrZero(DownloadDay(LibraryTransferLink(), &job)), 1) << LastErrorText;
  EXPECT_TRUE(ReadFile(Local("abcd0340.02o.Z")) == nav_);
  EXPECT_TRUE(ReadFile(Local("abcd0340.02n.Z")) == nav_);
  EXPECT_EQ(server.CountContaining("Earth-pw1"), 0);
  EXPECT_EQ(server.CountContaining("AUTH"), 0);
  EXPECT_EQ(server.CountContaining("AUTH bob:Earth-pw1", /*loginHost=*/true), 1)
      << "one login per day: the cookie serves the navigation file";
}

TEST_F(TransferErrorsTest, StalledTransferAndLoginInTheAddress) {
  ::setenv("STANVEX_STALL_SECONDS", "2", 1);
  FtpServerOptions options;
  options.root = root_.path();
  options.trickleBytesPerSecond = 30;
  FtpServer server(options);
  ASSERT_TRUE(server.running()) << server.error();
  DayFiles job = Job(server.Address());
  EXPECT_EQ(OneOrZero(DownloadDay(LibraryTransferLink(), &job)), 0);
  EXPECT_STREQ(LastErrorText,
               "Error unable to download file abcd0340.02o.Z.\n    the transfer from 127.0.0.1 "
               "stalled: the server sent too little for too long");

  // A login written into the address is refused and never shown.
  StatusRecorder recorder;
  job = Job("ftp://alice:s3cretPW@" + server.Address());
  EXPECT_EQ(OneOrZero(DownloadDay(LibraryTransferLink(), &job)), 0);
  EXPECT_STREQ(LastErrorText,
               "Error the server address of the service carries a login, which is never used: "
               "give the login with the request or in the netrc file");
  EXPECT_TRUE(recorder.Has(STATUS_CONNECTING, "ftp://" + server.Address()));
  for (const auto& status : recorder.All())
    EXPECT_EQ(status.text.find("s3cretPW"), std::string::npos) << status.text;
  EXPECT_EQ(server.CountLog("PASS s3cretPW"), 0);
}

TEST(TransferErrorTexts, AddressesAreShownWithoutLogins) {
  char out[64];
  AddressWithoutLogin("ftps://u:p@w@host.org:990/base", out, sizeof out);
  EXPECT_STREQ(out, "ftps://host.org:990/base");
  AddressWithoutLogin("host.org:21", out, sizeof out);
  EXPECT_STREQ(out, "host.org:21");
  AddressWithoutLogin("https://h/a@b", out, sizeof out);
  EXPECT_STREQ(out, "https://h/a@b") << "an @ in the path is no login";
  HostOfAddress("https://user@cddis.example.gov:443/archive", out, sizeof out);
  EXPECT_STREQ(out, "cddis.example.gov");
  HostOfAddress("127.0.0.1:2121", out, sizeof out);
  EXPECT_STREQ(out, "127.0.0.1");
  char small[4];
  HostOfAddress("longhost.org", small, sizeof small);
  EXPECT_STREQ(small, "lon");
}

}  // namespace
}  // namespace stanvex
