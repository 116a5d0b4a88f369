// The photo of a person's master data: a preview of the chosen file with a 3:4 frame that
// the person places on the face (the frame goes to the service as fractions of the
// picture), and where the browser offers one, the camera in the page.
"use strict";

(function () {
  const form = document.getElementById("fotoformular");
  if (!form) return;
  const fileInput = document.getElementById("fotodatei");
  const preview = document.getElementById("vorschau");
  const previewArea = document.getElementById("vorschau-bereich");
  const frame = document.getElementById("rahmen");
  const size = document.getElementById("groesse");
  const fields = { links: document.getElementById("links"), oben: document.getElementById("oben"), breite: document.getElementById("breite") };
  // The frame in fractions of the picture: left, top and width (its height follows from 3:4).
  let box = null;

  function clearFrame() {
    box = null;
    fields.links.value = fields.oben.value = fields.breite.value = "";
  }

  function showFrame() {
    if (!box || !preview.naturalWidth) return;
    const w = preview.clientWidth, h = preview.clientHeight;
    frame.style.left = box.left * w + "px";
    frame.style.top = box.top * h + "px";
    frame.style.width = box.width * w + "px";
    frame.style.height = box.width * w * 4 / 3 + "px";
    fields.links.value = box.left.toFixed(5);
    fields.oben.value = box.top.toFixed(5);
    fields.breite.value = box.width.toFixed(5);
  }

  // Keeps the frame inside the picture; `scale` is its share of the largest 3:4 frame.
  function place(centerX, centerY, scale) {
    const ratio = preview.naturalWidth / preview.naturalHeight;
    const largest = Math.min(1, 0.75 / ratio);  // width fraction of the largest 3:4 frame
    const width = largest * scale;
    const height = width * ratio * 4 / 3;
    box = {
      width: width,
      left: Math.min(Math.max(centerX - width / 2, 0), 1 - width),
      top: Math.min(Math.max(centerY - height / 2, 0), 1 - height),
    };
    showFrame();
  }

  function center() {
    const ratio = preview.naturalWidth / preview.naturalHeight;
    return { x: box.left + box.width / 2, y: box.top + box.width * ratio * 2 / 3 };
  }

  fileInput.addEventListener("change", function () {
    const file = fileInput.files[0];
    if (!file || fileInput.dataset.kamera === "1") {
      fileInput.dataset.kamera = "";
      return;
    }
    clearFrame();
    const reader = new FileReader();
    reader.onload = function () {
      preview.onload = function () {
        previewArea.hidden = false;
        size.value = 100;
        place(0.5, 0.5, 1);
      };
      preview.onerror = function () { previewArea.hidden = true; };  // HEIC: the service centres the frame
      preview.src = reader.result;
    };
    reader.readAsDataURL(file);
  });

  size.addEventListener("input", function () {
    if (!box) return;
    const c = center();
    place(c.x, c.y, size.value / 100);
  });

  function moveTo(event) {
    if (!box) return;
    const rect = preview.getBoundingClientRect();
    place((event.clientX - rect.left) / rect.width, (event.clientY - rect.top) / rect.height, size.value / 100);
  }
  let dragging = false;
  preview.parentElement.addEventListener("pointerdown", function (event) {
    dragging = true;
    moveTo(event);
    event.preventDefault();
  });
  window.addEventListener("pointermove", function (event) { if (dragging) moveTo(event); });
  window.addEventListener("pointerup", function () { dragging = false; });
  window.addEventListener("resize", showFrame);

  // The camera: only over HTTPS or on this computer, as browsers allow it.
  const cameraButton = document.getElementById("kamera-an");
  const cameraHint = document.getElementById("kamera-hinweis");
  const cameraArea = document.getElementById("kamera");
  const video = document.getElementById("video");
  if (!(navigator.mediaDevices && navigator.mediaDevices.getUserMedia && window.isSecureContext)) {
    cameraHint.textContent = "Die Kamera im Browser gibt es nur, wenn die Seite über HTTPS oder auf diesem Rechner " +
      "(localhost) geöffnet ist. Auf dem Telefon bietet „Bild wählen“ die Kamera an.";
    cameraHint.hidden = false;
    return;
  }
  cameraButton.hidden = false;
  let stream = null;

  function stopCamera() {
    if (stream) stream.getTracks().forEach(function (track) { track.stop(); });
    stream = null;
    cameraArea.hidden = true;
  }

  cameraButton.addEventListener("click", function () {
    navigator.mediaDevices.getUserMedia({ video: { facingMode: "user", width: { ideal: 1920 }, height: { ideal: 1080 } }, audio: false })
      .then(function (s) {
        stream = s;
        video.srcObject = s;
        cameraArea.hidden = false;
        cameraHint.hidden = true;
      })
      .catch(function (error) {
        cameraHint.textContent = "Die Kamera ließ sich nicht einschalten (" + error.name + "). Bitte ein Bild wählen.";
        cameraHint.hidden = false;
      });
  });

  // The middle 3:4 of the camera picture, as the frame over the video shows it.
  document.getElementById("aufnehmen").addEventListener("click", function () {
    const vw = video.videoWidth, vh = video.videoHeight;
    if (!vw || !vh) return;
    const w = Math.min(vw, vh * 3 / 4), h = w * 4 / 3;
    const canvas = document.createElement("canvas");
    canvas.width = Math.round(Math.min(w, 1200));
    canvas.height = Math.round(canvas.width * 4 / 3);
    canvas.getContext("2d").drawImage(video, (vw - w) / 2, (vh - h) / 2, w, h, 0, 0, canvas.width, canvas.height);
    canvas.toBlob(function (blob) {
      const files = new DataTransfer();
      files.items.add(new File([blob], "kamera.jpg", { type: "image/jpeg" }));
      fileInput.dataset.kamera = "1";
      fileInput.files = files.files;
      clearFrame();
      preview.onload = function () { previewArea.hidden = false; place(0.5, 0.5, 1); };
      preview.src = canvas.toDataURL("image/jpeg", 0.9);
      stopCamera();
      form.dataset.aufgenommen = "1";
    }, "image/jpeg", 0.92);
  });
})();

// What one click cannot take back asks first: the button names the question (data-frage).
(function () {
  document.addEventListener("submit", (event) => {
    const button = event.submitter;
    const question = button && button.getAttribute("data-frage");
    if (question && !window.confirm(question)) event.preventDefault();
  });
})();
