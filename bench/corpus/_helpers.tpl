{{- define "app.name" -}}
{{- default .Chart.Name .Values.nameOverride | trunc 63 | trimSuffix "-" }}
{{- end }}
{{- define "app.fullname" -}}
{{- if .Values.fullnameOverride }}
{{- .Values.fullnameOverride | trunc 63 | trimSuffix "-" }}
{{- else }}
{{- $name := default .Chart.Name .Values.nameOverride }}
{{- if contains $name .Release.Name }}
{{- .Release.Name | trunc 63 | trimSuffix "-" }}
{{- else }}
{{- printf "%s-%s" .Release.Name $name | trunc 63 | trimSuffix "-" }}
{{- end }}
{{- end }}
{{- end }}
{{- define "app.chart" -}}
{{- printf "%s-%s" .Chart.Name .Chart.Version | replace "+" "_" | trunc 63 | trimSuffix "-" }}
{{- end }}
{{- /* Helpers of several lines start each line with a line break and .pad blanks. */ -}}
{{- define "app.selectorLabels" -}}
{{- "" | nindent .pad }}app.kubernetes.io/name: {{ template "app.name" .root }}
{{- "" | nindent .pad }}app.kubernetes.io/instance: {{ .root.Release.Name }}
{{- end }}
{{- define "app.labels" -}}
{{- "" | nindent .pad }}helm.sh/chart: {{ template "app.chart" .root }}
{{- template "app.selectorLabels" . }}
{{- if .root.Chart.AppVersion }}
{{- "" | nindent .pad }}app.kubernetes.io/version: {{ .root.Chart.AppVersion | quote }}
{{- end }}
{{- "" | nindent .pad }}app.kubernetes.io/managed-by: {{ .root.Release.Service }}
{{- with .root.Values.commonLabels }}
{{- toYaml . | nindent $.pad }}
{{- end }}
{{- end }}
{{- define "app.serviceAccountName" -}}
{{- if .Values.serviceAccount.name }}
{{- .Values.serviceAccount.name }}
{{- else if .Values.serviceAccount.create }}
{{- template "app.fullname" . }}
{{- else }}
{{- "default" }}
{{- end }}
{{- end }}
{{- define "app.image" -}}
{{- $tag := .image.tag | default .root.Chart.AppVersion | toString -}}
{{- if .image.registry }}{{ .image.registry }}/{{ end }}{{ .image.repository }}:{{ $tag }}
{{- end }}
