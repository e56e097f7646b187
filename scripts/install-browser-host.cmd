@echo off
rem Installs tarn-host.exe for this Windows user and registers it with Google
rem Chrome, Chromium, Microsoft Edge and Brave; runs its Stockfish self-test.
rem   install-browser-host.cmd              install into %LOCALAPPDATA%\tarn
rem   install-browser-host.cmd --uninstall  remove the host, its manifest and the registry keys
rem The host is taken from the folder in TARN_HOST_DIR, else from this script's
rem own folder, else from ..\build-windows (a source tree built with the
rem windows preset). That folder holds tarn-host.exe and com.tarn.scene_host.json,
rem and may hold an engines folder, which is copied along.
setlocal EnableExtensions
set "name=com.tarn.scene_host"
set "target=%LOCALAPPDATA%\tarn"
rem System tools by their full path, never whatever a search of PATH or the
rem current folder finds first under the same name.
set "reg=%SystemRoot%\System32\reg.exe"
set "xcopy=%SystemRoot%\System32\xcopy.exe"

if "%~1"=="--uninstall" goto uninstall
if not "%~1"=="" (
  echo usage: install-browser-host.cmd [--uninstall] 1>&2
  exit /b 64
)

set "source=%TARN_HOST_DIR%"
if "%source%"=="" if exist "%~dp0tarn-host.exe" set "source=%~dp0"
if "%source%"=="" set "source=%~dp0..\build-windows"
if not exist "%source%\tarn-host.exe" (
  echo No tarn-host.exe in %source%: build first ^(cmake --preset windows^) or set TARN_HOST_DIR. 1>&2
  exit /b 1
)
if not exist "%source%\%name%.json" (
  echo No %name%.json beside tarn-host.exe in %source%. 1>&2
  exit /b 1
)

if not exist "%target%\engines" mkdir "%target%\engines"
if not exist "%target%\engines" goto failed
copy /y "%source%\tarn-host.exe" "%target%\tarn-host.exe" >nul
if errorlevel 1 goto failed
rem The manifest names the host relative to itself: "tarn-host.exe" beside it.
copy /y "%source%\%name%.json" "%target%\%name%.json" >nul
if errorlevel 1 goto failed
if exist "%source%\engines\" "%xcopy%" /e /i /y /q "%source%\engines" "%target%\engines" >nul
if errorlevel 1 goto failed
call :browsers add
if errorlevel 1 goto failed
echo Installed tarn-host in %target%.
echo Registered as %name% for Google Chrome, Chromium, Microsoft Edge and Brave.

"%target%\tarn-host.exe" --self-test-stockfish
set "check=%errorlevel%"
if "%check%"=="0" exit /b 0
if "%check%"=="11" (
  echo No Stockfish found: put stockfish.exe or an upstream Windows build in %target%\engines to enable analysis.
  exit /b 0
)
echo Engine check failed ^(exit code %check%^).
exit /b 1

:failed
echo Installing into %target% failed. 1>&2
exit /b 1

:uninstall
call :browsers delete
if exist "%target%\tarn-host.exe" del /f /q "%target%\tarn-host.exe"
if exist "%target%\%name%.json" del /f /q "%target%\%name%.json"
echo tarn-host removed from %target% and the browsers' registry keys.
echo Engines in %target%\engines are kept; delete that folder to remove them.
exit /b 0

rem :browsers add|delete - the per-user native messaging key of each browser.
:browsers
for %%b in ("Google\Chrome" "Chromium" "Microsoft\Edge" "BraveSoftware\Brave-Browser") do (
  call :key %1 "HKCU\Software\%%~b\NativeMessagingHosts\%name%"
  if errorlevel 1 exit /b 1
)
exit /b 0

:key
if "%~1"=="add" (
  "%reg%" add "%~2" /ve /t REG_SZ /d "%target%\%name%.json" /f >nul
  if errorlevel 1 exit /b 1
  rem Read the key back: an install that reports success has written it.
  "%reg%" query "%~2" /ve >nul 2>nul
  exit /b
)
"%reg%" delete "%~2" /f >nul 2>nul
exit /b 0
